#pragma once
// The rider on the player's quad bike. It sits on the vehicle next to the car controller and the
// body: it animates the driver figure from the vehicle's state and turns the handlebar, shows
// the passenger who is aboard, tells the HUD when the bike is in the air, fails the level in
// water, takes extra-time pick-ups, and freezes the bike for the parking zones.
//
// The per-frame update allocates nothing: parameter names are handed over as views and the
// air check is one ray of length 2.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/vehicle.h"

class RiderCharacterController : public ql::Component {
  QL_COMPONENT(RiderCharacterController)
 public:
  // The rider of the loaded gameplay scene; the level controller hides the passenger through it.
  static ql::Ref<RiderCharacterController> insatce;

  ql::Ref<ql::CarController> carController;
  ql::Ref<ql::Rigidbody> carRigid;
  ql::Ref<ql::Animator> animator;  // scene data, else the first one on this object or below

  // Scene data: the driver figure's animation parameters.
  std::string driverSteeringParameter;      // number
  std::string driverShiftingGearParameter;  // boolean
  std::string driverDangerParameter;        // boolean
  std::string driverReversingParameter;     // boolean

  float steerInput = 0.0f;      // smoothed steering, -1 left .. +1 right
  float directionInput = 0.0f;  // forward speed in the vehicle's own frame, units per second
  bool reversing = false;
  float impactInput = 0.0f;  // 0..1: 1 after a hard collision, then decays
  float gearInput = 0.0f;    // 0..1: 1 while the gear changes, then decays

  int riderVal = 0;  // passenger figure to show or hide, written by the level controller
  std::vector<ql::Ref<ql::GameObject>> riderObjects;  // scene data: passenger figures by number
  ql::Ref<ql::GameObject> bikeHandle;                 // scene data: the handlebar

  static constexpr float kSteerFollowRate = 5.0f;
  static constexpr float kImpactDecayRate = 5.0f;
  static constexpr float kGearDecayRate = 5.0f;
  static constexpr float kReversingBelow = -2.0f;  // units per second: reversing from here down
  static constexpr float kForwardAbove = -1.0f;    // and no longer once above this
  static constexpr float kHardImpactSpeed = 2.5f;
  static constexpr float kGroundRayLength = 2.0f;
  static constexpr float kHandlebarTurnRate = 20.0f;  // degrees per second of one frame
  static constexpr float kWaterSlowMotionScale = 0.2f;
  static constexpr float kWaterSlowMotionFixedStep = 0.004f;
  static constexpr float kWaterRealSeconds = 2.0f;
  static constexpr float kNormalFixedStep = 0.02f;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const ql::Collision& collision) override;
  void OnTriggerEnter(ql::Collider& other) override;

  void ActivateRider();
  void DeActivateRider();
  void StopCar();
  void StartCarAgain();
  void TimingCall();

 private:
  void FollowSteering(float dt);
  float ForwardSpeed() const;
  void DecayImpact(float dt);
  void UpdateReversing();
  void UpdateGear(float dt);
  void SetDriverAnimation();
  bool AirTimeCounts() const;
  bool IsPlayersRider() const;
  void CheckAirborne(float dt);
  void ShowPassenger(bool shown);

  ql::Routine handleManager();
  ql::Routine delayedLevelFail();
  void TurnHandlebar(const glm::vec3& rest, float yawOffset);
  float HandlebarSteering() const;
};
