#include "level/parking_manager_controller.h"

#include "core/level_delegates.h"
#include "core/level_model.h"
#include "core/point_model.h"
#include "core/pref_keys.h"
#include "level/diraction_arrow.h"
#include "platform/log.h"
#include "platform/time.h"
#include "vehicle/rider_character_controller.h"

using ql::GameObject;
using ql::Ref;

namespace {

constexpr char kBikeTag[] = "Bike";
// The Time attack course marker that goes when a checkpoint is passed.
constexpr char kCheckpointMarker[] = "Chechpoint";

bool InMode(GameMode mode) { return StoredGameMode() == mode; }

}  // namespace

void ParkingManagerController::Awake() {
  if (!parkingFill)
    ql::Log::Error(ql::Str(gameObject().path(), ": ParkingManagerController has no parkingFill image; "
                                                "set it to the zone's fill indicator, or the zone cannot be parked in"));
}

// A completed zone shows nothing again (Survival never completes for good).
void ParkingManagerController::OnTriggerEnter(ql::Collider& other) {
  if (!other.CompareTag(kBikeTag) || isReached) return;
  ShowFill(true);
  SetFill(0.0f);
}

// Leaving before the end starts the next parking from nothing.
void ParkingManagerController::OnTriggerExit(ql::Collider& other) {
  if (!other.CompareTag(kBikeTag)) return;
  ShowFill(false);
  SetFill(0.0f);
}

void ParkingManagerController::OnTriggerStay(ql::Collider& other) {
  if (!other.CompareTag(kBikeTag)) return;
  if (InMode(GameMode::TimeAttack) || InMode(GameMode::LoopCount)) return CompleteAtContact(other);
  if (InMode(GameMode::Survival)) return CountSurvivalCheckpoint();
  Park(other);
}

void ParkingManagerController::CompleteAtContact(ql::Collider& vehicle) {
  if (isReached) return;
  if (GameObject* point = gameObject().parent()) point->SetActive(false);
  if (auto marker = ql::Find(kCheckpointMarker)) ql::Destroy(marker.get());
  ShowFill(false);
  ReportParkingLevel();
  ReportReached(false);
  CallRider(vehicle, &RiderCharacterController::StartCarAgain);
  isReached = true;
}

// A vehicle that stays inside counts again each time the collider comes back on.
void ParkingManagerController::CountSurvivalCheckpoint() {
  if (auto collider = GetComponent<ql::Collider>()) collider->SetEnabled(false);
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  Invoke("ActiveEndPanel", kSurvivalRearm);
}

void ParkingManagerController::ActiveEndPanel() {
  if (auto collider = GetComponent<ql::Collider>()) collider->SetEnabled(true);
}

// Completion is seen on the step after the one in which the fill reached 1. A completed zone is
// left alone: filling it again would hold the vehicle with nothing left to release it.
void ParkingManagerController::Park(ql::Collider& vehicle) {
  if (!parkingFill || isReached) return;
  if (parkingFill->fillAmount() < 1.0f) {
    parkingFill->SetFillAmount(parkingFill->fillAmount() + ql::Time::deltaTime() * kFillPerSecond);
    if (parkingFill->fillAmount() > kHoldAbove) CallRider(vehicle, &RiderCharacterController::StopCar);
    return;
  }
  ShowFill(false);
  ReportParkingLevel();
  ReportReached(InMode(GameMode::Taxi));
  CallRider(vehicle, &RiderCharacterController::StartCarAgain);
  isReached = true;
}

// In a parking level every completed zone also ends the level's point.
void ParkingManagerController::ReportParkingLevel() {
  auto level = ql::FindObjectOfType<LevelModel>();
  if (level && level->parkingLevel) LevelDelegates::Instance()->ReachedDestination.Raise();
}

void ParkingManagerController::ReportReached(bool tellArrow) {
  auto arrow = tellArrow ? DiractionArrow::instance : Ref<DiractionArrow>();
  if (IsPickUp()) {
    if (arrow) arrow->ReachCustomer();
    LevelDelegates::Instance()->ReachedCustomer.Raise();
  } else {
    if (arrow) arrow->ReachDestination();
    LevelDelegates::Instance()->ReachedDestination.Raise();
  }
}

bool ParkingManagerController::IsPickUp() const { return static_cast<bool>(GetComponent<PointModel>()); }

// A completed zone keeps its full fill while hidden, so a vehicle still inside is not held again.
void ParkingManagerController::ShowFill(bool shown) {
  if (parkingFill) parkingFill->gameObject().SetActive(shown);
}

void ParkingManagerController::SetFill(float amount) {
  if (parkingFill) parkingFill->SetFillAmount(amount);
}

// The rider controller sits on the vehicle's body object, beside the car controller it stops.
void ParkingManagerController::CallRider(ql::Collider& vehicle, void (RiderCharacterController::*operation)()) {
  GameObject& body = vehicle.owningObject();
  if (auto rider = body.GetComponent<RiderCharacterController>()) {
    ((*rider).*operation)();
    return;
  }
  if (warnedNoRider_) return;
  warnedNoRider_ = true;
  ql::Log::Warning(ql::Str(body.path(), ": no RiderCharacterController on the vehicle; the zone cannot hold or release it"));
}

QL_REGISTER_COMPONENT(ParkingManagerController) {
  t.Field("parkingFill", &ParkingManagerController::parkingFill);
  t.Field("isReached", &ParkingManagerController::isReached);
  t.Method("ActiveEndPanel", &ParkingManagerController::ActiveEndPanel);
}
