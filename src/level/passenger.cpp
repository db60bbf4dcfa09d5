/*
 * Publishes the enabled figure through one static reference and drives its walk animation;
 * enabling must come first, since that looks up the animator.
 */
#include "level/passenger.h"

using ql::Ref;

Ref<Passenger> Passenger::currentPassenger;

void Passenger::OnEnable() {
  currentPassenger = Ref<Passenger>(this);
  animator_ = gameObject().GetComponentInChildren<ql::Animator>(true);
}

void Passenger::Walk(bool value) {
  if (animator_) animator_->SetBool("Walk", value);
}

QL_REGISTER_COMPONENT(Passenger) {
  t.Field("passengerNumber", &Passenger::passengerNumber);
  t.Method("Walk", &Passenger::Walk);
}
