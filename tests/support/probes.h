/*
 * Probe reports the engine's calls as "label.Hook" lines, so a test can compare a whole sequence
 * across several objects through the one journal. The early and late variants behave the same and
 * exist to be ordered around it. Ticker counts its updates without writing, and Linker carries
 * references, a list and plain values for field tests.
 */
#pragma once
// Test components that write what the engine does to them into one shared journal.
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"

namespace qltest {

std::vector<std::string>& Journal();
void Note(const std::string& entry);

class Probe : public ql::Component {
  QL_COMPONENT(Probe)
 public:
  std::string label = "probe";
  int updates = 0;
  bool throwInUpdate = false;
  void Awake() override { Note(label + ".Awake"); }
  void OnEnable() override { Note(label + ".OnEnable"); }
  void Start() override { Note(label + ".Start"); }
  void Update() override {
    ++updates;
    Note(label + ".Update");
    // Thrown after the count and the journal entry, so an update that fails still leaves its
    // trace.
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void OnDisable() override { Note(label + ".OnDisable"); }
  void OnDestroy() override { Note(label + ".OnDestroy"); }
  void Ping() { Note(label + ".Ping"); }
  void Count(int n) { Note(label + ".Count " + std::to_string(n)); }
};

class EarlyProbe : public Probe {
  QL_COMPONENT(EarlyProbe)
};

class LateProbe : public Probe {
  QL_COMPONENT(LateProbe)
};

// Only Update: no other hook of it may ever be called.
class Ticker : public ql::Component {
  QL_COMPONENT(Ticker)
 public:
  int ticks = 0;
  void Update() override { ++ticks; }
};

class Linker : public ql::Component {
  QL_COMPONENT(Linker)
 public:
  ql::Ref<ql::GameObject> target;
  ql::Ref<Probe> probe;
  std::vector<ql::Ref<ql::GameObject>> points;
  float speed = 0.0f;
  int count = 0;
  std::string title;
  glm::vec4 tint{1.0f};
  glm::vec3 offset{0.0f};
  bool flag = false;
};

}  // namespace qltest
