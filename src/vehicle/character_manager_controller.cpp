/*
 * Turns trigger events into stop and start calls on the TrafficCarController that Start finds on
 * the same object, and switches child 0 on or off.
 */
#include "vehicle/character_manager_controller.h"

#include "platform/log.h"

using namespace ql;

QL_REGISTER_COMPONENT(CharacterManagerController) {
  t.Field("TrafficController", &CharacterManagerController::TrafficController);
}

void CharacterManagerController::Start() {
  // Replaces whatever the registered field held; if nothing is found, the trigger handlers skip
  // the car but still switch the indicator.
  TrafficController = GetComponent<TrafficCarController>();
  if (!TrafficController)
    Log::Error(Str("CharacterManagerController on ", gameObject().path(), " needs a TrafficCarController on its object"));
}

// Tests the tag of the collider's own object, not of a parent.
bool CharacterManagerController::IsTrafficCar(const Collider& other) { return other.gameObject().CompareTag("Traffic"); }

void CharacterManagerController::OnTriggerEnter(Collider& other) {
  if (IsTrafficCar(other) && TrafficController) TrafficController->StopMoving();
  ShowIndicator(true);
}

void CharacterManagerController::OnTriggerExit(Collider& other) {
  if (IsTrafficCar(other)) {
    if (TrafficController) TrafficController->StartMoving();
    return;
  }
  ShowIndicator(false);
}

void CharacterManagerController::ShowIndicator(bool on) {
  // Looked up on every call, so reordering the children changes which object is switched.
  GameObject* indicator = gameObject().childPtr(0);
  if (!indicator) {
    Log::Error(Str("CharacterManagerController on ", gameObject().path(), " has no child 0 to use as its indicator"));
    return;
  }
  indicator->SetActive(on);
}
