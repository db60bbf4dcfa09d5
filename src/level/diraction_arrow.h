#pragma once
// The 3D arrow of a Taxi level that turns toward the current goal: the customer's pick-up point,
// then the drop-off stop. In every other mode it is shrunk to nothing.
#include "platform/object.h"
#include "platform/reflection.h"

class DiractionArrow : public ql::Component {
  QL_COMPONENT(DiractionArrow)
 public:
  // The first arrow created; the parking zones tell it when a goal is reached.
  static ql::Ref<DiractionArrow> instance;

  ql::Ref<ql::GameObject> target;  // what the arrow points at; empty: it does not turn

  // The new goal comes after the boarding or the drop-off has had its moment.
  static constexpr float kRetargetDelay = 4.0f;

  void Awake() override;
  void Start() override;
  void Update() override;

  void ReachCustomer();
  void ReachDestination();
  // The delayed halves of the two above, called by name.
  void TargetStop();
  void TargetPickingPoint();
};
