#pragma once
// Music and sound effects of one scene, played in answer to the SoundDelegate hub, and the
// player's stored sound, music and graphics settings applied to that scene when it starts.
//
// Gameplay code never touches these sources itself: it raises a sound event and the controller
// plays or stops the matching source. A source the settings have disabled stays silent.
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"

class SoundController : public ql::Component {
  QL_COMPONENT(SoundController)
 public:
  // Scene data.
  ql::Ref<ql::AudioSource> gamePlaySound_Normal;
  ql::Ref<ql::AudioSource> gamePlaySound_PoliceChase;
  ql::Ref<ql::AudioSource> gamePlaySound_CriminalChase;
  ql::Ref<ql::AudioSource> buttonClick;  // checkpoints use it too
  ql::Ref<ql::AudioSource> coinsound;
  ql::Ref<ql::AudioSource> levelCompleteSound;
  ql::Ref<ql::AudioSource> levelFailSound;
  ql::Ref<ql::AudioSource> goGoGo;
  ql::Ref<ql::AudioSource> catchCar;
  ql::Ref<ql::AudioSource> inHurry;
  ql::Ref<ql::AudioSource> keepQuite;
  ql::Ref<ql::AudioSource> ohYea;
  // Effects of play itself, each optional: a hit, the start countdown's numbers and its last
  // one, a checkpoint (the button click when the scene gives none), a passenger boarding and
  // getting off, and a fare or payout counted in.
  ql::Ref<ql::AudioSource> crashSound;
  ql::Ref<ql::AudioSource> countdownBeep;
  ql::Ref<ql::AudioSource> countdownGo;
  ql::Ref<ql::AudioSource> checkpointSound;
  ql::Ref<ql::AudioSource> pickupSound;
  ql::Ref<ql::AudioSource> dropoffSound;
  ql::Ref<ql::AudioSource> payoutSound;
  std::vector<ql::Ref<ql::AudioSource>> sounds;  // every effect source: follows "Sound"
  std::vector<ql::Ref<ql::AudioSource>> musics;  // every music source: follows "Music"
  ql::Ref<ql::GameObject> lights;                // its light's shadows follow "SoundVolume"

  void Start() override;

  void PlayGamePlayNormal(bool flag);
  void PlayGamePlayPolice(bool flag);
  void PlayGamePlayCriminal(bool flag);
  void PlayLevelComplete(bool flag);
  void PlayLevelFail(bool flag);
  void PlayButtonClick();
  void PlayCoinsSound();
  void PlayInHurry();
  void PlayCatchCar();
  void PlayKeepQuite();
  void PlayGoGo();
  void PlayOhYee();
  void checkpoint();
  void PlayCheckpoint();
  void PlayCountdown(bool go);
  void PlayCrash();
  void PlayPickup();
  void PlayDropOff();
  void PlayPayout();

 private:
  void ApplySoundSetting();
  void ApplyMusicSetting();
  void ApplyShadowSetting();
  void SubscribeToSoundEvents();
  void SubscribeToPlayEvents();
};
