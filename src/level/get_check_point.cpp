/*
 * Starts a two-second wait when a "Player" collider enters; nothing follows the wait.
 */
#include "level/get_check_point.h"

void GetCheckPoint::OnTriggerEnter(ql::Collider& other) {
  if (other.CompareTag("Player")) StartCoroutine(Wait());
}

ql::Routine GetCheckPoint::Wait() { co_await ql::WaitSeconds{kWait}; }

QL_REGISTER_COMPONENT(GetCheckPoint) {}
