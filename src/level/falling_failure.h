#pragma once
// A failure volume: a fall off the course. The player's vehicle entering it gets a short slow
// motion seen from the cinematic camera, then the level fails.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/vehicle.h"

class FallingFailure : public ql::Component {
  QL_COMPONENT(FallingFailure)
 public:
  ql::Ref<ql::ChaseCamera> vehicleCamera;

  static constexpr float kSlowMotionScale = 0.5f;
  static constexpr float kSlowMotionFixedStep = 0.04f;
  static constexpr float kFallRealSeconds = 2.75f;
  static constexpr float kNormalFixedStep = 0.02f;

  void OnEnable() override;
  void OnTriggerEnter(ql::Collider& other) override;

 private:
  ql::Routine FallSequence();
  void ShowFallCinematically();
};
