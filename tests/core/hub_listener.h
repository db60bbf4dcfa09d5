#pragma once
// A scene component that answers hub events the way the game's components do: it subscribes
// when it starts and writes what it hears into one journal.
#include <string>
#include <vector>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "platform/reflection.h"

namespace coretest {
std::vector<std::string>& Heard();
}

class CoreHubListener : public ql::Component {
  QL_COMPONENT(CoreHubListener)
 public:
  std::string label = "listener";
  bool survive = false;  // kept across scene loads

  void Awake() override;
  void Start() override;
  void OnShowTimer(float numSec);
  void OnLevelSet(ql::Ref<ql::GameObject> levelGO);
};
