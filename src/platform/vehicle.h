#pragma once
// The vehicle package: the quad bike's car controller on a ray-cast vehicle, its wheels, the
// chase camera and the on-screen / keyboard driving controls.
//
// A vehicle is an object with a Rigidbody, a CarController and solid colliders for its body,
// and four child objects with WheelColliders placed at the top of each wheel's suspension
// (their +y is up, the vehicle's +z is forward). The controller reads its inputs every fixed
// step; DashboardInputs writes them every frame.
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"

namespace ql {

class VehicleProxy;

// One wheel: where its suspension is fixed to the body (the object's position), its size and
// the visible wheel the controller turns. The state is that of the last physics step.
class WheelCollider : public Component {
  QL_COMPONENT(WheelCollider)
 public:
  float radius = 0.3f;
  float suspensionDistance = 0.25f;  // suspension length at rest, from this object down
  Ref<GameObject> wheelModel;        // optional: placed and spun with the wheel

  bool isGrounded() const { return state_.grounded; }
  // The wheel's centre in the world, suspension travel included.
  glm::vec3 worldPosition() const;
  glm::quat worldRotation() const;
  float rpm() const { return rpm_; }
  // Where the wheel touches the ground and the ground's normal there (when grounded).
  glm::vec3 contactPoint() const { return state_.contactPoint; }
  glm::vec3 contactNormal() const { return state_.contactNormal; }
  // 1 with full grip, toward 0 while the tyre slides.
  float grip() const { return state_.skid; }

  // Engine side: the car controller hands each step's state over.
  void SetState(const WheelState& state, float rpm);

 private:
  WheelState state_;
  bool hasState_ = false;
  float rpm_ = 0.0f;
};

class CarController : public Component {
  QL_COMPONENT(CarController)
 public:
  CarController();
  ~CarController() override;

  // Inputs, written by DashboardInputs (or anything else) and read every fixed step.
  float steerInput = 0.0f;  // -1 full left .. +1 full right
  float gasInput = 0.0f;    // 0 .. 1
  float brakeInput = 0.0f;  // 0 .. 1; held at a standstill it drives backwards
  float handbrakeInput = 0.0f;  // 0 .. 1, rear wheels

  // State.
  bool engineRunning = true;   // off: no drive and no running-engine sound
  bool changingGear = false;   // true for the short moment of a gear change
  int currentGear = 0;         // 0 first gear .. gearCount - 1; -1 reverse
  float engineRPM = 0.0f;
  float speed = 0.0f;          // km/h along the vehicle's forward axis, negative backwards

  // The wheels.
  Ref<WheelCollider> frontLeftWheelCollider;
  Ref<WheelCollider> frontRightWheelCollider;
  Ref<WheelCollider> rearLeftWheelCollider;
  Ref<WheelCollider> rearRightWheelCollider;

  // Engine and drive.
  float maxEngineForce = 2600.0f;  // newtons at the driven wheels in first gear
  float maxBrakeForce = 2400.0f;   // newtons over all four wheels
  float maxSpeed = 71.5f;          // km/h, where the governor has closed the throttle
  float maxReverseSpeed = 18.0f;   // km/h
  float reverseForce = 1500.0f;    // newtons
  int gearCount = 5;
  float gearShiftTime = 0.2f;      // seconds of reduced drive while a gear changes
  float idleRPM = 900.0f;
  float maxRPM = 7000.0f;
  bool frontWheelDrive = false;
  bool rearWheelDrive = true;
  float engineBraking = 250.0f;    // newtons when the throttle is closed
  float rollingResistance = 60.0f; // newtons
  float dragArea = 0.8f;           // drag coefficient times frontal area, m^2

  // Steering: the wheel angle narrows as speed rises, so the bike turns tight when slow and
  // stays steady when fast.
  float steerAngle = 32.0f;          // degrees at a standstill
  float highSpeedSteerAngle = 7.0f;  // degrees at maxSpeed
  float steerSpeed = 4.0f;           // full locks per second the wheels can travel

  // Suspension and tyres.
  float suspensionStiffness = 35.0f;  // per unit of mass
  float suspensionDamping = 0.35f;    // fraction of critical damping, compression
  float suspensionRebound = 0.5f;     // fraction of critical damping, extension
  float suspensionTravel = 0.2f;      // metres of compression from rest
  float tyreGrip = 1.6f;
  float rollInfluence = 0.08f;

  // Stability: in the air the bike is steadied (spin damped, leaned back toward upright) so
  // that it lands on its wheels; on the ground a little downforce keeps it planted.
  float airSpinDamping = 3.0f;      // per second
  float airUprightStrength = 25.0f; // per second squared, per radian of lean
  float downforce = 0.1f;          // newtons per (km/h)^2, on the ground

  // Engine sounds: four sources whose pitch and volume follow the engine within these ranges.
  Ref<AudioSource> engineSoundOn;     // running, under throttle
  Ref<AudioSource> engineSoundOff;    // running, throttle closed
  Ref<AudioSource> engineSoundIdle;   // at idle
  Ref<AudioSource> engineStartSound;  // once, when the engine starts
  float minEngineSoundPitch = 0.75f;
  float maxEngineSoundPitch = 1.75f;
  float minEngineSoundVolume = 0.05f;
  float maxEngineSoundVolume = 0.85f;
  // Clips for sources the controller makes itself when the fields above are empty.
  std::shared_ptr<const AudioClip> engineClipOn;
  std::shared_ptr<const AudioClip> engineClipOff;
  std::shared_ptr<const AudioClip> engineClipIdle;
  std::shared_ptr<const AudioClip> engineStartClip;

  // Upright, at rest, where it stands (on the ground under it, facing the same way).
  void ResetVehicle();
  void SetEngineRunning(bool on) { engineRunning = on; }
  // Metres per second along the vehicle's forward axis.
  float forwardSpeed() const { return forwardSpeed_; }
  bool grounded() const;  // at least one wheel on the ground
  Ref<Rigidbody> rigidbody() const { return body_; }
  // The four wheels, front left, front right, rear left, rear right (empty ones skipped).
  std::vector<Ref<WheelCollider>> wheels() const;
  size_t wheelCount() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  struct Drive {
    float engine = 0.0f;  // newtons, all driven wheels together
    float brake = 0.0f;   // newtons, all wheels together
    float handbrake = 0.0f;
  };
  void CreateMissingSources();
  bool BuildVehicle();
  void UpdateGears(float dt, float absSpeedKmh);
  Drive ComputeDrive(float speedKmh);
  void ApplyDrive(const Drive& drive, float dt);
  void ApplyBodyForces(float speedKmh, float dt);
  void Steady(float dt);
  void RefreshWheels();
  void UpdateSounds(float dt);
  void PlaceWheelModels();
  float EngineFraction() const;

  Ref<Rigidbody> body_;
  std::unique_ptr<VehicleProxy> vehicle_;
  std::vector<Ref<WheelCollider>> wheelSlots_;  // as given to the vehicle, in wheel order
  float forwardSpeed_ = 0.0f;
  float steerAngle_ = 0.0f;  // radians, + right, as the wheels are now
  float shiftTimer_ = 0.0f;
  bool reversing_ = false;
  float throttleSmoothed_ = 0.0f;
  bool wasRunning_ = false;
  bool warnedNoWheels_ = false;
};

// The third-person camera that follows the player's vehicle, with a few views to cycle.
class ChaseCamera : public Component {
  QL_COMPONENT(ChaseCamera)
 public:
  enum Mode : int { kThirdPerson = 0, kHood = 1, kTop = 2, kCinematic = 3, kModeCount = 4 };

  Ref<GameObject> playerCar;  // followed vehicle; empty: the camera stays where it is
  float tpsHeight = 1.6f;     // third person: height above the vehicle
  float tpsDistance = 4.0f;   // third person: distance behind it
  float tpsLookHeight = 0.6f; // where it looks, above the vehicle's origin ...
  float tpsLookAhead = 9.0f;  // ... and this far ahead of it, so the road ahead fills the frame
                              // above the riders rather than the riders the middle of it
  // The third-person lens rides at least this far above the top of the followed vehicle and
  // its riders, whatever the height: level with the helmets, the riders hide the road ahead.
  float riderClearance = 0.3f;
  float followSpeed = 6.0f;   // how fast it closes on its place, per second
  // The most it trails its place, as a share of its distance from the vehicle: however hard the
  // vehicle pulls away, it keeps at least 1 / (1 + share) of its size on screen.
  float maxLagShare = 0.25f;
  float rotationSpeed = 5.0f; // how fast it swings behind the vehicle, per second
  glm::vec3 hoodOffset{0.0f, 1.1f, 0.2f};
  float topHeight = 18.0f;
  float cinematicDistance = 25.0f;  // a cinematic station is left once the vehicle is this far
  int cameraMode = kThirdPerson;
  // Degrees, given to the camera on the same object: narrows in the cinematic view to frame the
  // vehicle, widens in a close third-person view so the riders leave room for the road.
  float fieldOfView = 60.0f;
  float baseFieldOfView = 60.0f;
  // The third-person view of these settings (place behind and point looked at).
  static float ThirdPersonFieldOfView(float baseFieldOfView, float distance);
  // How high the third-person lens rides above the vehicle's origin: `tpsHeight`, or higher
  // when that would not clear what is drawn of the vehicle (its riders) by `riderClearance`.
  float ThirdPersonHeight(const GameObject& vehicle) const;

  void SetPlayerCar(GameObject* vehicle);
  // Next view, wrapping around.
  void ChangeCamera();
  void SetCameraMode(int mode);
  // Jumps to the current view's place at once (after a teleport, say).
  void Snap();

  void LateUpdate() override;

 private:
  void Follow(float dt, bool snap);
  void PlaceCinematicStation(const GameObject& target);
  glm::vec3 station_{0.0f};
  bool hasStation_ = false;
  int lastMode_ = -1;
};

// The driving controls: on-screen pedals and arrows (bound to the operations below), the
// keyboard, and a hold that tests and the scenario runner use. They drive the car controller
// they point at, every frame.
class DashboardInputs : public Component {
  QL_COMPONENT(DashboardInputs)
 public:
  Ref<CarController> carController;
  float steerSensitivity = 3.0f;  // how fast the on-screen arrows and keys swing the steering, per second
  float pedalSensitivity = 5.0f;  // how fast the pedals press and release, per second

  // On-screen controls: pressed and released.
  void GasDown() { gasHeld_ = true; }
  void GasUp() { gasHeld_ = false; }
  void BrakeDown() { brakeHeld_ = true; }
  void BrakeUp() { brakeHeld_ = false; }
  void LeftDown() { leftHeld_ = true; }
  void LeftUp() { leftHeld_ = false; }
  void RightDown() { rightHeld_ = true; }
  void RightUp() { rightHeld_ = false; }
  void HandbrakeDown() { handbrakeHeld_ = true; }
  void HandbrakeUp() { handbrakeHeld_ = false; }

  // Holds these exact inputs until Release: the scenario runner's "drive" step, the autoplay driver.
  void Hold(float steer, float throttle, float brake, float handbrake = 0.0f);
  void Release();
  bool holding() const { return holding_; }

  // The keyboard, as the windowed back end sees it each frame (arrows or WASD, space).
  static void SetKeyboard(bool up, bool down, bool left, bool right, bool handbrake = false);

  void Update() override;

 private:
  bool gasHeld_ = false, brakeHeld_ = false, leftHeld_ = false, rightHeld_ = false, handbrakeHeld_ = false;
  bool holding_ = false;
  float heldSteer_ = 0.0f, heldThrottle_ = 0.0f, heldBrake_ = 0.0f, heldHandbrake_ = 0.0f;
  float steer_ = 0.0f, gas_ = 0.0f, brake_ = 0.0f;
};

}  // namespace ql
