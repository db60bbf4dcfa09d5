/*
 * Plays the finish of a stunt level as a timed sequence. Start takes the vehicle and the camera's
 * fireworks from the vehicle manager, so the manager must have created them by then. Contact
 * switches the end camera on, starts the sequence and pays the reward without waiting for it. The
 * sequence undoes each of its changes before the next stage and raises the success events last.
 */
#include "level/stunt_level_complete.h"

#include "core/game_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/log.h"
#include "platform/vehicle.h"
#include "vehicle/vehicle_manager_controller.h"

using ql::GameObject;
using ql::Ref;

namespace {
constexpr char kBikeTag[] = "Bike";
}

void Stunt_LevelComplete::Start() {
  auto vmc = VehicleManagerController::vmc;
  QL_ERR_FAIL_COND(!vmc, ql::Str(gameObject().path(), ": no vehicle manager in the scene; the stunt finish has no vehicle"));
  currentBus = vmc->currentTaxiGO;
  if (vmc->vehicleCamera) fireworks = FireworksUnder(vmc->vehicleCamera->gameObject());
}

// The fireworks ride with the chase camera, three levels down its hierarchy.
Ref<GameObject> Stunt_LevelComplete::FireworksUnder(GameObject& camera) {
  GameObject* node = &camera;
  // Each step goes to the first child; a missing level leaves node null and ends the loop, so the
  // caller gets an empty reference.
  for (int depth = 0; depth < 3 && node; ++depth) node = node->childPtr(0);
  if (!node) ql::Log::Error(ql::Str(camera.path(), ": no fireworks at child 0/0/0 of the chase camera"));
  return Ref<GameObject>(node);
}

void Stunt_LevelComplete::OnTriggerEnter(ql::Collider& other) {
  if (!other.CompareTag(kBikeTag)) return;
  auto vmc = VehicleManagerController::vmc;
  if (vmc) SetShown(vmc->endcam, true);
  StartCoroutine(FinishSequence());
  if (auto hud = GPUIController::instaces) hud->BaseChallangeReward(hud->Level);
}

ql::Routine Stunt_LevelComplete::FinishSequence() {
  FollowVehicle(false);
  Lift(true);
  co_await ql::WaitRealtime{kLiftSeconds};
  Lift(false);
  FollowVehicle(true);
  if (auto vmc = VehicleManagerController::vmc) SetShown(vmc->endcam, false);
  SetShown(fireworks, true);
  co_await ql::WaitRealtime{kFireworksSeconds};
  SetShown(fireworks, false);
  // Raised 4 + 3 = 7 real seconds after contact, when the lift and the fireworks are both over.
  GameDelegates::Instance()->ShowLevelSuccessDialog.Raise();
  GameDelegates::Instance()->ManageCoinBar.Raise(kSuccessCoins);
}

// Without gravity the vehicle's constant force carries it up off the finish.
void Stunt_LevelComplete::Lift(bool lifting) {
  if (!currentBus) return;
  // Gravity and the constant force are switched in opposite directions, so a later Lift(false)
  // must follow to bring the vehicle down again.
  if (auto body = currentBus->GetComponent<ql::Rigidbody>()) body->SetUseGravity(!lifting);
  if (auto force = currentBus->GetComponent<ql::ConstantForce>()) force->SetEnabled(lifting);
}

void Stunt_LevelComplete::FollowVehicle(bool follow) {
  auto vmc = VehicleManagerController::vmc;
  if (!vmc || !vmc->vehicleCamera) return;
  // Null takes the vehicle away from the chase camera during the lift; the same vehicle is handed
  // back afterwards.
  vmc->vehicleCamera->SetPlayerCar(follow ? currentBus.get() : nullptr);
}

void Stunt_LevelComplete::SetShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

QL_REGISTER_COMPONENT(Stunt_LevelComplete) {
  // After the vehicle manager, whose start creates the vehicle this finish lifts.
  t.Order(10);
  t.Field("currentBus", &Stunt_LevelComplete::currentBus);
  t.Field("fireworks", &Stunt_LevelComplete::fireworks);
}
