/*
 * Caches the children's bodies on enable, then hands them to physics when a vehicle's collider
 * enters the trigger.
 */
#include "level/distructable.h"

#include "platform/vehicle.h"

void Distructable::OnEnable() {
  // Enabling again rebuilds the list, so no piece is entered twice.
  parts.clear();
  for (size_t i = 0; i < gameObject().childCount(); ++i)
    parts.push_back(gameObject().childPtr(i)->GetComponent<ql::Rigidbody>());
}

void Distructable::OnTriggerEnter(ql::Collider& other) {
  if (IsVehicle(other)) BreakApart();
}

// The controller sits on the vehicle's root while its colliders usually sit on children.
bool Distructable::IsVehicle(const ql::Collider& other) {
  return static_cast<bool>(other.gameObject().GetComponentInParent<ql::CarController>());
}

// Only clears the kinematic flag, so a repeated entry changes nothing.
void Distructable::BreakApart() {
  for (const ql::Ref<ql::Rigidbody>& part : parts)
    if (part) part->SetKinematic(false);
}

QL_REGISTER_COMPONENT(Distructable) { t.Field("parts", &Distructable::parts); }
