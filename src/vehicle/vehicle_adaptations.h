#pragma once
// What the game adds to the vehicle package's CarController on the player's vehicle: the engine
// falls silent while the HUD asks for the vehicle sounds to stop, the stored sound setting
// decides whether the engine is heard at all, and a big City jump plays in slow motion from
// the chase camera's cinematic view. It sits beside the CarController on the same object.
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/vehicle.h"

class VehicleAdaptations : public ql::Component {
  QL_COMPONENT(VehicleAdaptations)
 public:
  // The jump watch's state.
  float referenceHeight = 0.0f;  // world y of the rear-left wheel at the last sample
  int cameraModeBeforeSloMo = ql::ChaseCamera::kThirdPerson;

  static constexpr float kJumpRise = 1.1f;  // scene units between two samples
  static constexpr float kSampleSeconds = 0.25f;
  static constexpr float kSloMoSeconds = 2.0f;
  static constexpr float kSloMoTimeScale = 0.3f;
  static constexpr float kSloMoFixedStep = 0.004f;
  static constexpr float kNormalFixedStep = 0.02f;

  void Awake() override;
  void OnEnable() override;
  void Start() override;

  void TurnOffSounds();
  void TurnOnSounds();

 private:
  void SubscribeToBikeSounds();
  void ApplySoundSetting();
  void MuteEngine(bool mute);
  ql::Routine littleSloMo();
  bool JumpedInCity() const;
  float RearLeftHeight() const;
  bool RearLeftGrounded() const;
  void EnterSloMo(ql::ChaseCamera* camera);
  static void LeaveSloMo();

  ql::Ref<ql::CarController> car_;
};
