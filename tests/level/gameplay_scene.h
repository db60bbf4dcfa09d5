#pragma once
// A gameplay scene built in code for the level tests: the four hubs, a bare HUD, the level
// container with its levels, a fade image and a progress text. Everything is built under an
// inactive root and woken at once by Start(), the way a scene file arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/level_model.h"
#include "core/point_model.h"
#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "hud/gp_ui_controller.h"
#include "level/level_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/hubs.h"

namespace leveltest {

using ql::GameObject;
using ql::Ref;

// Every level: child 0 the spawn marker, then `children - 1` groups of `points` points each.
struct Layout {
  int children = 4;
  int points = 1;
  float numSec = 60.0f;
};

struct Gameplay {
  Ref<GameObject> root;
  Ref<GameObject> hubs;
  Ref<GPUIController> hud;
  Ref<GameObject> container;
  Ref<LevelController> controller;
  Ref<GameObject> fade;
  Ref<ql::Text> progress;

  Ref<GameObject> Level(int number) const { return container->child(static_cast<size_t>(number - 1)); }
  Ref<LevelModel> Model(int number) const { return Level(number)->GetComponent<LevelModel>(); }
  Ref<GameObject> Group(int level, int child) const { return Level(level)->child(static_cast<size_t>(child)); }
};

inline Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
  return ql::CreateGameObject(name, parent.get());
}

inline void AddLevel(const Ref<GameObject>& container, int number, const Layout& layout) {
  auto level = Child(container, "Level_" + std::to_string(number));
  level->AddComponent<LevelModel>()->levelText = "Objective of level " + std::to_string(number);
  Child(level, "Spawn");
  for (int g = 1; g < layout.children; ++g) {
    auto group = Child(level, "Group_" + std::to_string(g));
    for (int p = 0; p < layout.points; ++p) {
      auto point = Child(group, "Point_" + std::to_string(p));
      point->AddComponent<PointModel>()->numSec = layout.numSec;
    }
  }
}

inline Gameplay BuildGameplay(int levels, const Layout& layout = {}) {
  Gameplay g;
  g.root = ql::CreateGameObject("Scene");
  g.root->SetActive(false);
  g.hubs = qltest::AddHubs(g.root);
  g.hud = Child(g.root, "HUD")->AddComponent<GPUIController>();
  g.fade = Child(g.root, "Fade");
  g.fade->SetActive(false);
  g.progress = Child(g.root, "Progress")->AddComponent<ql::Text>();
  g.container = Child(g.root, "Levels");
  g.controller = g.container->AddComponent<LevelController>();
  g.controller->fadeImage = g.fade;
  g.controller->targetText = g.progress;
  for (int n = 1; n <= levels; ++n) AddLevel(g.container, n, layout);
  return g;
}

// Wakes the scene and runs its first frame, in which everything starts.
inline void Start(Gameplay& g) {
  g.root->SetActive(true);
  ql::Engine::RunFrames(1);
}

inline void Play(GameMode mode, int level) {
  ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(mode));
  ql::PlayerPrefs::SetInt(ModeInfo(mode).currentLevelKey, level);
}

// "Hub.Event(args)" of every event raised since the last Clear, in raise order.
inline std::vector<std::string> Raised() {
  std::vector<std::string> out;
  for (const RaisedEvent& e : EventTrace::Events()) {
    std::string line = e.event + "(";
    for (size_t i = 0; i < e.args.size(); ++i) line += (i ? ", " : "") + e.args[i];
    out.push_back(line + ")");
  }
  return out;
}

inline int Count(const std::string& event) {
  auto all = Raised();
  return static_cast<int>(std::count(all.begin(), all.end(), event));
}

// The events of `wanted` in the order they were raised, others left out.
inline std::vector<std::string> RaisedAmong(const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const std::string& e : Raised()) {
    const std::string name = e.substr(0, e.find('('));
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) out.push_back(e);
  }
  return out;
}

// Child indices of the active children of `parent`.
inline std::vector<int> ActiveChildren(const Ref<GameObject>& parent) {
  std::vector<int> out;
  for (size_t i = 0; i < parent->childCount(); ++i)
    if (parent->childPtr(i)->activeSelf()) out.push_back(static_cast<int>(i));
  return out;
}

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/level";  // the scenes are built in code; no file is read
    config.bootPrefab = "";
    ql::Engine::Init(config);
    ql::PlayerPrefs::DeleteAll();
    EventTrace::Enable(true);
    EventTrace::Clear();
  }
  void TearDown() override {
    EventTrace::Enable(false);
    ql::Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  static bool Warned(const std::string& part) {
    for (const ql::LogLine& line : ql::Log::Lines())
      if (line.level == ql::LogLevel::Warning && line.text.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace leveltest
