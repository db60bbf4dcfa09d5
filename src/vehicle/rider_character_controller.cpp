#include "vehicle/rider_character_controller.h"

#include <algorithm>

#include "core/game_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/log.h"
#include "platform/time.h"

using ql::Ref;
using ql::Time;

Ref<RiderCharacterController> RiderCharacterController::insatce;

void RiderCharacterController::Awake() {
  if (!insatce) insatce = this;
}

void RiderCharacterController::Start() {
  if (!animator) animator = gameObject().GetComponentInChildren<ql::Animator>();
  carController = GetComponent<ql::CarController>();
  carRigid = GetComponent<ql::Rigidbody>();
  if (!carController || !carRigid)
    ql::Log::Error(ql::Str("RiderCharacterController on ", gameObject().path(),
                           ": needs a CarController and a Rigidbody on the same object; the rider stays idle"));
  StartCoroutine(handleManager());
}

void RiderCharacterController::Update() {
  if (!carController || !carRigid) return;
  const float dt = Time::deltaTime();
  FollowSteering(dt);
  directionInput = ForwardSpeed();
  DecayImpact(dt);
  UpdateReversing();
  UpdateGear(dt);
  SetDriverAnimation();
  if (!AirTimeCounts()) return;
  CheckAirborne(dt);
}

void RiderCharacterController::FollowSteering(float dt) {
  const float factor = std::min(kSteerFollowRate * dt, 1.0f);
  steerInput += (carController->steerInput - steerInput) * factor;
}

float RiderCharacterController::ForwardSpeed() const {
  return transform().InverseTransformDirection(carRigid->velocity()).z;
}

void RiderCharacterController::DecayImpact(float dt) {
  impactInput = std::clamp(impactInput - kImpactDecayRate * dt, 0.0f, 1.0f);
}

// Two thresholds, so rolling to a stop does not flicker the figure between looking ahead and back.
void RiderCharacterController::UpdateReversing() {
  if (directionInput <= kReversingBelow)
    reversing = true;
  else if (directionInput > kForwardAbove)
    reversing = false;
}

void RiderCharacterController::UpdateGear(float dt) {
  gearInput = carController->changingGear ? 1.0f : std::clamp(gearInput - kGearDecayRate * dt, 0.0f, 1.0f);
}

void RiderCharacterController::SetDriverAnimation() {
  if (!animator) return;
  animator->SetBool(driverReversingParameter, reversing);
  animator->SetBool(driverDangerParameter, impactInput > 0.5f);
  animator->SetBool(driverShiftingGearParameter, gearInput > 0.5f);
  animator->SetFloat(driverSteeringParameter, steerInput);
}

// The HUD holds its start counter at 5 unless a start countdown ran, so air time is paid only
// in the levels that count down.
bool RiderCharacterController::AirTimeCounts() const {
  const GPUIController* hud = GPUIController::instaces.get();
  return IsPlayersRider() && hud && hud->Count <= 0;
}

// The mission's second vehicle is one of the player's templates moved into the level, rider and
// all; only the registered rider, the player's, may report air time, drown or take pick-ups.
bool RiderCharacterController::IsPlayersRider() const { return insatce.get() == this; }

// The bike's own colliders are looked through: from its origin the ray would otherwise start on
// its own body and call it ground.
void RiderCharacterController::CheckAirborne(float dt) {
  ql::RaycastHit hit;
  const bool grounded = ql::Physics::Raycast(transform().position(), -transform().up(), kGroundRayLength, hit,
                                             ql::QueryTriggers::Ignore, carRigid.get());
  if (grounded)
    GPUIController::instaces->ObjectIsNotInAir();
  else
    Invoke("TimingCall", dt);
}

void RiderCharacterController::TimingCall() { GPUIController::instaces->ObjectIsOnAir(); }

void RiderCharacterController::OnCollisionEnter(const ql::Collision& collision) {
  if (glm::length(collision.relativeVelocity) >= kHardImpactSpeed) impactInput = 1.0f;
}

void RiderCharacterController::OnTriggerEnter(ql::Collider& other) {
  if (!IsPlayersRider()) return;
  ql::GameObject& touched = other.gameObject();
  if (touched.CompareTag("Water")) {
    // After the level is won the water ends nothing; before, it is why the level fails.
    auto hud = GPUIController::instaces;
    if (!hud || !hud->IsLevelComplete()) {
      if (hud) hud->NoteFailReason("water");
      StartCoroutine(delayedLevelFail());
    }
  }
  if (touched.CompareTag("ExtraTimer")) {
    GPUIController::instaces->IncreaseTimer();
    ql::Destroy(&touched);
  }
}

// The wait is in real time: the slow motion lasts 2 s on the clock at a fifth of the speed.
ql::Routine RiderCharacterController::delayedLevelFail() {
  Time::SetTimeScale(kWaterSlowMotionScale);
  Time::SetFixedDeltaTime(kWaterSlowMotionFixedStep);
  if (auto camera = ql::FindObjectOfType<ql::ChaseCamera>()) camera->SetCameraMode(ql::ChaseCamera::kCinematic);
  co_await ql::WaitRealtime{kWaterRealSeconds};
  Time::SetTimeScale(1.0f);
  Time::SetFixedDeltaTime(kNormalFixedStep);
  GameDelegates::Instance()->ShowLevelFailDialog.Raise();
}

// One nudge from the rest pose when the steering changes side, held until it changes again.
ql::Routine RiderCharacterController::handleManager() {
  if (!bikeHandle) co_return;
  const glm::vec3 rest = bikeHandle->transform().localEulerAngles();
  while (true) {
    const float steer = HandlebarSteering();
    if (steer < 0.0f) {
      TurnHandlebar(rest, -kHandlebarTurnRate * Time::deltaTime());
      while (HandlebarSteering() < 0.0f) co_await ql::NextFrame{};
    } else if (steer > 0.0f) {
      TurnHandlebar(rest, kHandlebarTurnRate * Time::deltaTime());
      while (HandlebarSteering() > 0.0f) co_await ql::NextFrame{};
    } else {
      TurnHandlebar(rest, 0.0f);
    }
    co_await ql::NextFrame{};
  }
}

// The bar follows the controller of this very bike: a scene-wide search could find the mission's
// second vehicle, which carries a controller too.
float RiderCharacterController::HandlebarSteering() const {
  return carController ? carController->steerInput : 0.0f;
}

void RiderCharacterController::TurnHandlebar(const glm::vec3& rest, float yawOffset) {
  if (bikeHandle) bikeHandle->transform().SetLocalEulerAngles({rest.x, rest.y + yawOffset, rest.z});
}

void RiderCharacterController::ActivateRider() { ShowPassenger(true); }
void RiderCharacterController::DeActivateRider() { ShowPassenger(false); }

// Only the figure of the passenger concerned is touched; a number with no figure is a level
// data fault and shows nobody.
void RiderCharacterController::ShowPassenger(bool shown) {
  if (riderVal < 0 || static_cast<size_t>(riderVal) >= riderObjects.size() || !riderObjects[riderVal]) {
    ql::Log::Warning(ql::Str("RiderCharacterController on ", gameObject().path(), ": no passenger figure ", riderVal,
                             " (", riderObjects.size(), " in riderObjects); nobody is ", shown ? "shown" : "hidden"));
    return;
  }
  riderObjects[static_cast<size_t>(riderVal)]->SetActive(shown);
}

void RiderCharacterController::StopCar() {
  carController->SetEngineRunning(false);
  carRigid->SetKinematic(true);
}

void RiderCharacterController::StartCarAgain() {
  carController->SetEngineRunning(true);
  carRigid->SetKinematic(false);
}

QL_REGISTER_COMPONENT(RiderCharacterController) {
  t.Field("carController", &RiderCharacterController::carController);
  t.Field("carRigid", &RiderCharacterController::carRigid);
  t.Field("animator", &RiderCharacterController::animator);
  t.Field("driverSteeringParameter", &RiderCharacterController::driverSteeringParameter);
  t.Field("driverShiftingGearParameter", &RiderCharacterController::driverShiftingGearParameter);
  t.Field("driverDangerParameter", &RiderCharacterController::driverDangerParameter);
  t.Field("driverReversingParameter", &RiderCharacterController::driverReversingParameter);
  t.Field("steerInput", &RiderCharacterController::steerInput);
  t.Field("directionInput", &RiderCharacterController::directionInput);
  t.Field("reversing", &RiderCharacterController::reversing);
  t.Field("impactInput", &RiderCharacterController::impactInput);
  t.Field("gearInput", &RiderCharacterController::gearInput);
  t.Field("riderVal", &RiderCharacterController::riderVal);
  t.Field("riderObjects", &RiderCharacterController::riderObjects);
  t.Field("bikeHandle", &RiderCharacterController::bikeHandle);
  t.Method("ActivateRider", &RiderCharacterController::ActivateRider);
  t.Method("DeActivateRider", &RiderCharacterController::DeActivateRider);
  t.Method("StopCar", &RiderCharacterController::StopCar);
  t.Method("StartCarAgain", &RiderCharacterController::StartCarAgain);
  t.Method("TimingCall", &RiderCharacterController::TimingCall);
}
