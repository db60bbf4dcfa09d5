/*
 * Plays and stops the audio sources of one scene in answer to events, and applies the stored
 * sound, music and shadow settings to that scene. Start applies the settings first and then
 * subscribes the handlers to the delegate hubs, so an event finds its source already enabled or
 * disabled. The handlers share two helpers: PlayFromStart for one-shot effects, and PlayOrStop for
 * sounds whose event carries a flag. Both pass over an empty reference, so a scene may leave
 * sources out.
 */
#include "audio/sound_controller.h"

#include "core/level_delegates.h"
#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"

using namespace ql;

// The quoted names are what scene data and scene controls refer to, so they keep their spelling
// even where field and method differ, as with "ohYea" and "PlayOhYee". Renaming one here means
// changing the scenes as well.
QL_REGISTER_COMPONENT(SoundController) {
  t.Field("gamePlaySound_Normal", &SoundController::gamePlaySound_Normal);
  t.Field("gamePlaySound_PoliceChase", &SoundController::gamePlaySound_PoliceChase);
  t.Field("gamePlaySound_CriminalChase", &SoundController::gamePlaySound_CriminalChase);
  t.Field("buttonClick", &SoundController::buttonClick);
  t.Field("coinsound", &SoundController::coinsound);
  t.Field("levelCompleteSound", &SoundController::levelCompleteSound);
  t.Field("levelFailSound", &SoundController::levelFailSound);
  t.Field("goGoGo", &SoundController::goGoGo);
  t.Field("catchCar", &SoundController::catchCar);
  t.Field("inHurry", &SoundController::inHurry);
  t.Field("keepQuite", &SoundController::keepQuite);
  t.Field("ohYea", &SoundController::ohYea);
  t.Field("crashSound", &SoundController::crashSound);
  t.Field("countdownBeep", &SoundController::countdownBeep);
  t.Field("countdownGo", &SoundController::countdownGo);
  t.Field("checkpointSound", &SoundController::checkpointSound);
  t.Field("pickupSound", &SoundController::pickupSound);
  t.Field("dropoffSound", &SoundController::dropoffSound);
  t.Field("payoutSound", &SoundController::payoutSound);
  t.Field("sounds", &SoundController::sounds);
  t.Field("musics", &SoundController::musics);
  t.Field("lights", &SoundController::lights);

  // Scene controls and animations call the voice lines and the click directly.
  t.Method("PlayGamePlayNormal", &SoundController::PlayGamePlayNormal);
  t.Method("PlayGamePlayPolice", &SoundController::PlayGamePlayPolice);
  t.Method("PlayGamePlayCriminal", &SoundController::PlayGamePlayCriminal);
  t.Method("PlayLevelComplete", &SoundController::PlayLevelComplete);
  t.Method("PlayLevelFail", &SoundController::PlayLevelFail);
  t.Method("PlayButtonClick", &SoundController::PlayButtonClick);
  t.Method("PlayCoinsSound", &SoundController::PlayCoinsSound);
  t.Method("PlayInHurry", &SoundController::PlayInHurry);
  t.Method("PlayCatchCar", &SoundController::PlayCatchCar);
  t.Method("PlayKeepQuite", &SoundController::PlayKeepQuite);
  t.Method("PlayGoGo", &SoundController::PlayGoGo);
  t.Method("PlayOhYee", &SoundController::PlayOhYee);
  t.Method("checkpoint", &SoundController::checkpoint);
  t.Method("PlayCheckpoint", &SoundController::PlayCheckpoint);
  t.Method("PlayCountdown", &SoundController::PlayCountdown);
  t.Method("PlayCrash", &SoundController::PlayCrash);
  t.Method("PlayPickup", &SoundController::PlayPickup);
  t.Method("PlayDropOff", &SoundController::PlayDropOff);
  t.Method("PlayPayout", &SoundController::PlayPayout);
}

namespace {

// Empty slots in a list are skipped. A source that stands in both lists ends with the music
// setting, because Start applies that one last: with sound stored as 1 and music as 0 it is first
// disabled and then enabled again.
void SetAllEnabled(const std::vector<Ref<AudioSource>>& sources, bool enabled) {
  for (const Ref<AudioSource>& source : sources)
    if (source) source->SetEnabled(enabled);
}

// An event with no source behind it plays nothing; a disabled source refuses Play by itself.
void PlayFromStart(const Ref<AudioSource>& source) {
  if (source) source->Play();
}

// One event both starts and stops a sound: true plays the source, false stops it.
void PlayOrStop(const Ref<AudioSource>& source, bool play) {
  if (!source) return;
  if (play)
    source->Play();
  else
    source->Stop();
}

}  // namespace

// The settings come before the subscriptions, so that an event raised right after subscribing
// cannot start a source the player has switched off.
void SoundController::Start() {
  ApplySoundSetting();
  ApplyMusicSetting();
  ApplyShadowSetting();
  SubscribeToSoundEvents();
  SubscribeToPlayEvents();
}

// The keys are read without defaults: a fresh install hears everything and draws no shadows.
void SoundController::ApplySoundSetting() { SetAllEnabled(sounds, PlayerPrefs::GetInt(PrefKeys::kSound) == 0); }

// A stored 0 means on; 1, or any other value, disables the listed sources.
void SoundController::ApplyMusicSetting() { SetAllEnabled(musics, PlayerPrefs::GetInt(PrefKeys::kMusic) == 0); }

// The test is the reverse of the two above: here a non-zero value switches the feature on. Despite
// its name, the kSoundVolume key decides only between soft shadows and none in this method. A
// scene without a lights object is accepted silently, while an object that has no Light is
// reported.
void SoundController::ApplyShadowSetting() {
  if (!lights) return;
  Ref<Light> light = lights->GetComponent<Light>();
  QL_ERR_FAIL_COND(!light, Str("SoundController on ", gameObject().path(), ": 'lights' (", lights->path(),
                               ") carries no Light; point it at the scene's light"));
  // Relies on the check above having left the method when there is no Light.
  light->shadows = PlayerPrefs::GetInt(PrefKeys::kSoundVolume) != 0 ? LightShadows::Soft : LightShadows::None;
}

void SoundController::SubscribeToSoundEvents() {
  Ref<SoundDelegate> hubRef = SoundDelegate::Instance();
  // Leaves only this method: Start still goes on to SubscribeToPlayEvents, so hits, boarding and
  // getting off can be heard in a scene without the hub.
  if (!hubRef) {
    Log::Warning(Str("SoundController on ", gameObject().path(),
                     ": the scene has no SoundDelegate, so no sound event will reach it"));
    return;
  }
  SoundDelegate& hub = *hubRef;
  hub.GamePlayNormalSound.Subscribe(this, &SoundController::PlayGamePlayNormal);
  hub.GamePlayPoliceChaseSound.Subscribe(this, &SoundController::PlayGamePlayPolice);
  hub.GamePlayCriminalChaseSound.Subscribe(this, &SoundController::PlayGamePlayCriminal);
  hub.LevelSuccessSound.Subscribe(this, &SoundController::PlayLevelComplete);
  hub.LevelFailSound.Subscribe(this, &SoundController::PlayLevelFail);
  hub.ButtonClickSound.Subscribe(this, &SoundController::PlayButtonClick);
  hub.coincollectedsound.Subscribe(this, &SoundController::PlayCoinsSound);
  // Goes to PlayCheckpoint, which prefers the checkpoint's own source. The registered method
  // checkpoint() is a separate entry that goes straight to the button click.
  hub.CheckPoitSound.Subscribe(this, &SoundController::PlayCheckpoint);
  hub.InHurrySound.Subscribe(this, &SoundController::PlayInHurry);
  hub.CatchCarSound.Subscribe(this, &SoundController::PlayCatchCar);
  hub.KeepQuiteSound.Subscribe(this, &SoundController::PlayKeepQuite);
  hub.GoGoSound.Subscribe(this, &SoundController::PlayGoGo);
  hub.OhYeaSound.Subscribe(this, &SoundController::PlayOhYee);
  hub.CountDownSound.Subscribe(this, &SoundController::PlayCountdown);
  hub.PayoutSound.Subscribe(this, &SoundController::PlayPayout);
}

// What the level and the vehicle report anyway, heard: hits, boarding and getting off.
void SoundController::SubscribeToPlayEvents() {
  // The two delegates are looked up independently, and a missing one is passed over without a
  // warning: a scene with only LevelDelegates still gets its pickup and drop-off sounds.
  if (Ref<VehicleDelegates> vehicles = VehicleDelegates::Instance())
    vehicles->CarHit.Subscribe(this, &SoundController::PlayCrash);
  if (Ref<LevelDelegates> level = LevelDelegates::Instance()) {
    level->CustomerInTaxi.Subscribe(this, &SoundController::PlayPickup);
    level->ReachedDestination.Subscribe(this, &SoundController::PlayDropOff);
  }
}

// The fallback depends on whether the scene gives a source, not on whether that source is enabled.
// A checkpoint source disabled by the settings therefore stays silent instead of turning into a
// click.
void SoundController::PlayCheckpoint() { PlayFromStart(checkpointSound ? checkpointSound : buttonClick); }
// There is no fallback between the two sources: a scene that sets only countdownBeep is silent
// when go is true.
void SoundController::PlayCountdown(bool go) { PlayFromStart(go ? countdownGo : countdownBeep); }
void SoundController::PlayCrash() { PlayFromStart(crashSound); }
void SoundController::PlayPickup() { PlayFromStart(pickupSound); }
void SoundController::PlayDropOff() { PlayFromStart(dropoffSound); }
void SoundController::PlayPayout() { PlayFromStart(payoutSound); }

// Starting one of the three gameplay tracks does not stop the others. Changing from normal to
// police music takes two events: false for the first track and true for the second.
void SoundController::PlayGamePlayNormal(bool flag) { PlayOrStop(gamePlaySound_Normal, flag); }
void SoundController::PlayGamePlayPolice(bool flag) { PlayOrStop(gamePlaySound_PoliceChase, flag); }
void SoundController::PlayGamePlayCriminal(bool flag) { PlayOrStop(gamePlaySound_CriminalChase, flag); }
void SoundController::PlayLevelComplete(bool flag) { PlayOrStop(levelCompleteSound, flag); }
void SoundController::PlayLevelFail(bool flag) { PlayOrStop(levelFailSound, flag); }
void SoundController::PlayButtonClick() { PlayFromStart(buttonClick); }
void SoundController::PlayCoinsSound() { PlayFromStart(coinsound); }
void SoundController::PlayInHurry() { PlayFromStart(inHurry); }
void SoundController::PlayCatchCar() { PlayFromStart(catchCar); }
void SoundController::PlayKeepQuite() { PlayFromStart(keepQuite); }
void SoundController::PlayGoGo() { PlayFromStart(goGoGo); }
void SoundController::PlayOhYee() { PlayFromStart(ohYea); }
void SoundController::checkpoint() { PlayFromStart(buttonClick); }
