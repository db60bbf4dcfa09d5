/*
 * Works on the CarController of the same object in three separate ways: hub events mute and unmute
 * its engine sources, the stored sound setting fixes its pitch and volume ranges once at start,
 * and an endless coroutine watches the rear-left wheel for jumps. Muting and the ranges don't
 * touch each other, so an unmute can't bring back an engine that the setting has silenced.
 */
#include "vehicle/vehicle_adaptations.h"

#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

QL_REGISTER_COMPONENT(VehicleAdaptations) {
  t.Field("referenceHeight", &VehicleAdaptations::referenceHeight);
  t.Field("cameraModeBeforeSloMo", &VehicleAdaptations::cameraModeBeforeSloMo);
  t.Method("TurnOffSounds", &VehicleAdaptations::TurnOffSounds);
  t.Method("TurnOnSounds", &VehicleAdaptations::TurnOnSounds);
}

void VehicleAdaptations::Awake() {
  car_ = GetComponent<CarController>();
  if (!car_) Log::Error(Str("VehicleAdaptations on ", gameObject().path(), " needs a CarController on its object"));
}

void VehicleAdaptations::OnEnable() { SubscribeToBikeSounds(); }

// Like the HUD's own subscriptions, these are never removed: they end with the scene's hub.
void VehicleAdaptations::SubscribeToBikeSounds() {
  Ref<SoundDelegate> sounds = SoundDelegate::Instance();
  if (!sounds) {
    // Without the hub the other two parts still run: Start applies the sound setting and watches
    // for jumps.
    Log::Error(Str("VehicleAdaptations on ", gameObject().path(),
                   ": no SoundDelegate in the scene; the engine will not follow the HUD's sound requests"));
    return;
  }
  sounds->StopBikeSounds.Subscribe(this, &VehicleAdaptations::TurnOffSounds);
  sounds->StartBikeSounds.Subscribe(this, &VehicleAdaptations::TurnOnSounds);
}

void VehicleAdaptations::Start() {
  ApplySoundSetting();
  StartCoroutine(littleSloMo());
}

// With sound on the engine plays at one steady pitch and full volume; with sound off its
// ranges collapse to silence, whatever the HUD asks later.
void VehicleAdaptations::ApplySoundSetting() {
  if (!car_) return;
  // A stored 0 means sound on; any other value means off.
  const float level = PlayerPrefs::GetInt(PrefKeys::kSound) == 0 ? 1.0f : 0.0f;
  car_->minEngineSoundPitch = level;
  car_->maxEngineSoundPitch = level;
  car_->minEngineSoundVolume = level;
  car_->maxEngineSoundVolume = level;
}

void VehicleAdaptations::TurnOffSounds() { MuteEngine(true); }

void VehicleAdaptations::TurnOnSounds() { MuteEngine(false); }

// Changes just the mute flag, so playback is neither stopped nor restarted. Empty sources are
// skipped.
void VehicleAdaptations::MuteEngine(bool mute) {
  if (!car_) return;
  for (const Ref<AudioSource>* source :
       {&car_->engineSoundOn, &car_->engineSoundOff, &car_->engineSoundIdle, &car_->engineStartSound})
    if (AudioSource* s = source->get()) s->mute = mute;
}

// The wheel helpers use car_ and its collider unchecked; littleSloMo makes sure of both before it
// first calls them.
float VehicleAdaptations::RearLeftHeight() const { return car_->rearLeftWheelCollider->worldPosition().y; }

bool VehicleAdaptations::RearLeftGrounded() const { return car_->rearLeftWheelCollider->isGrounded(); }

// With a reference height of 2.0 the wheel must be above 3.1 and off the ground, so a steep climb
// with the wheel still touching doesn't count.
bool VehicleAdaptations::JumpedInCity() const {
  return PlayerPrefs::GetInt(PrefKeys::kModeSelection) == static_cast<int>(GameMode::City) &&
         RearLeftHeight() > referenceHeight + kJumpRise && !RearLeftGrounded();
}

void VehicleAdaptations::EnterSloMo(ChaseCamera* camera) {
  Time::SetTimeScale(kSloMoTimeScale);
  // One real second now holds 0.3 s of game time: 75 steps of 0.004 s, where steps of 0.02 s would
  // give just 15.
  Time::SetFixedDeltaTime(kSloMoFixedStep);
  if (!camera) return;
  // Must be read before the switch to the cinematic view, or the way back is lost.
  cameraModeBeforeSloMo = camera->cameraMode;
  camera->SetCameraMode(ChaseCamera::kCinematic);
}

void VehicleAdaptations::LeaveSloMo() {
  Time::SetTimeScale(1.0f);
  Time::SetFixedDeltaTime(kNormalFixedStep);
}

// Every wait is in real time: the slow motion must last 2 s on the player's clock, not 2 s of
// slowed game time.
ql::Routine VehicleAdaptations::littleSloMo() {
  if (!car_ || !car_->rearLeftWheelCollider) {
    Log::Error(Str("VehicleAdaptations on ", gameObject().path(),
                   ": the CarController has no rear-left wheel; jumps are not watched"));
    co_return;
  }
  // Looked up once. Without a camera a jump still slows time, but no view changes.
  const Ref<ChaseCamera> camera = FindObjectOfType<ChaseCamera>();
  referenceHeight = RearLeftHeight();
  while (true) {
    if (JumpedInCity()) {
      EnterSloMo(camera.get());
      co_await WaitRealtime{kSloMoSeconds};
      // Speed returns after 2 s even in mid-air; the cinematic view stays until the wheel touches
      // the ground.
      LeaveSloMo();
      while (!RearLeftGrounded()) co_await NextFrame{};
      if (ChaseCamera* c = camera.get()) c->SetCameraMode(cameraModeBeforeSloMo);
    }
    // Moving the reference with each sample means that a slow climb never adds up to a jump: the
    // rise has to come within one interval of about 0.25 s. After a jump the landing height is the
    // new reference.
    referenceHeight = RearLeftHeight();
    co_await WaitRealtime{kSampleSeconds};
  }
}
