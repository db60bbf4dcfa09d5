#pragma once
// A small gameplay scene for the trigger objects: the four hubs, a HUD with its coin and ring
// counters and its level-complete dialog, and the player's bike as a kinematic body that the
// tests move into and out of trigger volumes. Frames are one fixed step long, so every frame
// runs exactly one physics step.
#include <gtest/gtest.h>

#include <string>

#include "level/gameplay_scene.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "vehicle/rider_character_controller.h"
#include "support/hubs.h"

namespace leveltest {

constexpr double kStep = 0.02;
constexpr int kStepsPerSecond = 50;

struct TriggerScene {
  Ref<GameObject> root;
  Ref<GPUIController> hud;
  Ref<GameObject> coinBar;
  Ref<GameObject> ringBar;
  Ref<GameObject> completeDialog;
  Ref<GameObject> bike;

  // Held still by a parking zone: engine off and the body frozen.
  bool BikeHeld() const {
    return !bike->GetComponent<ql::CarController>()->engineRunning && bike->GetComponent<ql::Rigidbody>()->isKinematic;
  }
  std::string CoinCount() const { return coinBar->child(1)->GetComponent<ql::Text>()->text; }
  std::string RingCount() const { return ringBar->child(1)->GetComponent<ql::Text>()->text; }
};

// "/" and the total, then the count: the layout of the HUD's collection counters.
inline Ref<GameObject> CounterBar(const Ref<GameObject>& parent, const std::string& name) {
  auto bar = Child(parent, name);
  Child(bar, "Total")->AddComponent<ql::Text>();
  Child(bar, "Count")->AddComponent<ql::Text>()->text = "0";
  return bar;
}

inline Ref<GameObject> Box(const Ref<GameObject>& parent, const std::string& name, glm::vec3 at, glm::vec3 size,
                           bool trigger, const std::string& tag = "Untagged") {
  auto o = Child(parent, name);
  o->tag = tag;
  o->transform().SetPosition(at);
  auto box = o->AddComponent<ql::BoxCollider>();
  box->size = size;
  box->isTrigger = trigger;
  return o;
}

// The bike waits far from everything until a test drives it somewhere. It floats (no gravity), so
// a released bike stays where it was put; its rider controller is what the zones hold it with.
inline TriggerScene BuildTriggerScene() {
  TriggerScene s;
  s.root = ql::CreateGameObject("Scene");
  s.root->SetActive(false);
  qltest::AddHubs(s.root);
  auto hudObject = Child(s.root, "HUD");
  s.hud = hudObject->AddComponent<GPUIController>();
  s.coinBar = CounterBar(hudObject, "CoinBar_collected");
  s.ringBar = CounterBar(hudObject, "RingsBar_collected");
  s.completeDialog = Child(hudObject, "LevelComplete");
  s.completeDialog->SetActive(false);
  s.hud->CoinBar_collected = s.coinBar;
  s.hud->RingsBar_collected = s.ringBar;
  s.hud->levelCompleteDialog = s.completeDialog;
  s.bike = Box(s.root, "Bike", {0, 0, -100}, {1, 1, 2}, false, "Bike");
  s.bike->AddComponent<ql::Rigidbody>()->useGravity = false;
  s.bike->AddComponent<ql::CarController>();
  s.bike->AddComponent<RiderCharacterController>();
  return s;
}

class TriggerTest : public GameplayTest {
 protected:
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) ql::Engine::Frame(kStep);
  }
  static void Seconds(double s) { Steps(static_cast<int>(s * kStepsPerSecond + 0.5)); }
  static void Wake(TriggerScene& s) {
    s.root->SetActive(true);
    Steps(1);
  }
  // Puts an object's body (and so its colliders) at a place now; the next step sees it there.
  static void MoveTo(const Ref<GameObject>& object, glm::vec3 at) {
    ql::Physics::Teleport(*object, at, glm::quat(1, 0, 0, 0));
  }
  // The level-complete dialog is recognised by its success sound.
  static int CompleteDialogs() { return Count("LevelSuccessSound(true)"); }
};

}  // namespace leveltest
