#pragma once
// The trigger zone on every mission point. In City, Stunt and Taxi the player parks in it while
// its indicator fills; Time attack and Loop count checkpoints count at first contact; Survival
// checkpoints count every contact and re-arm a few seconds later. A zone whose object carries a
// PointModel is a pick-up, any other a destination.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/ui.h"

class RiderCharacterController;

class ParkingManagerController : public ql::Component {
  QL_COMPONENT(ParkingManagerController)
 public:
  // Scene data: the fill indicator, hidden until the vehicle drives in.
  ql::Ref<ql::Image> parkingFill;
  bool isReached = false;  // completed once; never again (Survival does not use it)

  static constexpr float kFillPerSecond = 0.5f;  // a full fill takes 2 s of game time
  static constexpr float kHoldAbove = 0.05f;     // past this much fill the vehicle is held still
  static constexpr float kSurvivalRearm = 3.0f;

  void Awake() override;
  void OnTriggerEnter(ql::Collider& other) override;
  void OnTriggerStay(ql::Collider& other) override;
  void OnTriggerExit(ql::Collider& other) override;

  void ActiveEndPanel();

 private:
  void CompleteAtContact(ql::Collider& vehicle);
  void CountSurvivalCheckpoint();
  void Park(ql::Collider& vehicle);
  void ReportReached(bool tellArrow);
  void ReportParkingLevel();
  void ShowFill(bool shown);
  void SetFill(float amount);
  void CallRider(ql::Collider& vehicle, void (RiderCharacterController::*operation)());
  bool IsPickUp() const;

  bool warnedNoRider_ = false;
};
