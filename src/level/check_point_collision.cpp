/*
 * Raises a sound event when a collider tagged "Bike" enters, then deactivates its own object.
 */
#include "level/check_point_collision.h"

#include "core/sound_delegate.h"

void checkPointCollision::OnTriggerEnter(ql::Collider& other) {
  if (!other.CompareTag("Bike")) return;
  SoundDelegate::Instance()->CheckPoitSound.Raise();
  gameObject().SetActive(false);
}

QL_REGISTER_COMPONENT(checkPointCollision) {}
