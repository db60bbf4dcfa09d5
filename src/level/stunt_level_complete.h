#pragma once
// The finish of a stunt level: the end camera takes over, the vehicle floats up, fireworks go
// off, and then the level is won. The stunt reward is paid at the moment of contact.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class Stunt_LevelComplete : public ql::Component {
  QL_COMPONENT(Stunt_LevelComplete)
 public:
  // Taken at start from the vehicle manager.
  ql::Ref<ql::GameObject> currentBus;
  ql::Ref<ql::GameObject> fireworks;

  // Real time: the sequence must play out even if a dialog slows the game down.
  static constexpr float kLiftSeconds = 4.0f;
  static constexpr float kFireworksSeconds = 3.0f;
  static constexpr int kSuccessCoins = 100;

  void Start() override;
  void OnTriggerEnter(ql::Collider& other) override;

 private:
  ql::Routine FinishSequence();
  void Lift(bool lifting);
  void FollowVehicle(bool follow);
  static void SetShown(const ql::Ref<ql::GameObject>& object, bool shown);
  static ql::Ref<ql::GameObject> FireworksUnder(ql::GameObject& camera);
};
