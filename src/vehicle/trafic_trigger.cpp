/*
 * Pauses the PathMover on its own object when a collider tagged Bike enters the trigger, and
 * resumes it when one leaves. Without a PathMover an error is logged at start and just the horn
 * still answers.
 */
#include "vehicle/trafic_trigger.h"

#include "platform/log.h"

using namespace ql;

QL_REGISTER_COMPONENT(TraficTrigger) { t.Field("horn", &TraficTrigger::horn); }

void TraficTrigger::Start() {
  car_ = GetComponent<PathMover>();
  if (!car_) Log::Error(Str("TraficTrigger on ", gameObject().path(), " needs a PathMover on its object"));
}

// The tag is checked on the object that the collider reports as its own.
bool TraficTrigger::IsPlayerVehicle(const Collider& other) { return other.gameObject().CompareTag("Bike"); }

void TraficTrigger::OnTriggerEnter(Collider& other) {
  if (!IsPlayerVehicle(other)) return;
  if (car_) car_->Pause();
  SoundHorn();
}

void TraficTrigger::OnTriggerExit(Collider& other) {
  if (!IsPlayerVehicle(other)) return;
  if (car_) car_->Resume();
}

void TraficTrigger::SoundHorn() {
  // A horn already sounding goes on; restarting it would stutter while the player lingers.
  if (horn && !horn->isPlaying()) horn->Play();
}
