#include "level/falling_failure.h"

#include "core/game_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/time.h"

using ql::Time;

void FallingFailure::OnEnable() { vehicleCamera = ql::FindObjectOfType<ql::ChaseCamera>(); }

// Every entry runs its own sequence: a second one during the slow motion fails the level again.
// A level already won stays won: the bike rolling on into the catcher is no failure.
void FallingFailure::OnTriggerEnter(ql::Collider& other) {
  if (!other.gameObject().CompareTag("Bike")) return;
  if (auto hud = GPUIController::instaces) {
    if (hud->IsLevelComplete()) return;
    hud->NoteFailReason("fell");
  }
  StartCoroutine(FallSequence());
}

// The wait is in real time, so the fall lasts 2.75 s on the clock although the game runs slower.
ql::Routine FallingFailure::FallSequence() {
  Time::SetTimeScale(kSlowMotionScale);
  Time::SetFixedDeltaTime(kSlowMotionFixedStep);
  ShowFallCinematically();
  co_await ql::WaitRealtime{kFallRealSeconds};
  Time::SetTimeScale(1.0f);
  Time::SetFixedDeltaTime(kNormalFixedStep);
  GameDelegates::Instance()->ShowLevelFailDialog.Raise();
}

void FallingFailure::ShowFallCinematically() {
  if (vehicleCamera) vehicleCamera->SetCameraMode(ql::ChaseCamera::kCinematic);
}

QL_REGISTER_COMPONENT(FallingFailure) { t.Field("vehicleCamera", &FallingFailure::vehicleCamera); }
