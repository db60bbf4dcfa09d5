#pragma once
// The front end's settings screen: mute sound effects, mute music, pick one of three graphics
// quality steps. The choices live in "Sound", "Music" and "SoundVolume".
//
// "Sound" and "Music" hold 1 for muted. The muting actions are `SoundOn` and `MusicOn` because
// they belong to the buttons shown while the sound is still on. "SoundVolume" holds no volume:
// it is the graphics step.
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"

class SettingPopup : public ql::Component {
  QL_COMPONENT(SettingPopup)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> soundOn;   // shown while effects play
  ql::Ref<ql::GameObject> soundOff;  // shown while they are muted
  ql::Ref<ql::GameObject> musicOn;
  ql::Ref<ql::GameObject> musicOff;
  std::vector<ql::Ref<ql::GameObject>> soundVolume;  // one selection marker per quality step
  std::vector<ql::Ref<ql::AudioSource>> sounds;      // the scene's effect sources
  std::vector<ql::Ref<ql::AudioSource>> musics;      // the scene's music sources

  static constexpr int kQualitySteps = 3;
  // The engine quality level of a graphics step; any other step changes nothing (false).
  static bool ApplyQualityStep(int step);

  void Awake() override;

  void SoundOn();
  void SoundOff();
  void MusicOn();
  void MusicOff();
  void SoundSet(int i);

 private:
  void ShowStoredSoundSetting();
  void ShowStoredMusicSetting();
  void ShowStoredQualitySetting();
  void SelectMarker(int step);
};
