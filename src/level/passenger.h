#pragma once
// A passenger figure waiting at a pick-up point. The one enabled last is the current passenger,
// whose number picks the figure shown on the vehicle when the customer boards.
#include "platform/animation.h"
#include "platform/object.h"
#include "platform/reflection.h"

class Passenger : public ql::Component {
  QL_COMPONENT(Passenger)
 public:
  static ql::Ref<Passenger> currentPassenger;

  int passengerNumber = 0;  // scene data: the rider controller's figure index

  void OnEnable() override;
  // Bound in the scene (path events of the walk to the vehicle).
  void Walk(bool value);

 private:
  ql::Ref<ql::Animator> animator_;
};
