/*
 * Keeps the sound, music and graphics choices on screen, in the store and in the engine in step.
 * Awake reads the three stored values and applies them; after that each button changes its
 * markers, writes the store and applies the effect in one call. Muting works by disabling the
 * audio sources listed in the scene, so a source missing from those lists is not affected.
 */
#include "menu/setting_popup.h"

#include <algorithm>

#include "core/pref_keys.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"

using namespace ql;

QL_REGISTER_COMPONENT(SettingPopup) {
  t.Field("soundOn", &SettingPopup::soundOn);
  t.Field("soundOff", &SettingPopup::soundOff);
  t.Field("musicOn", &SettingPopup::musicOn);
  t.Field("musicOff", &SettingPopup::musicOff);
  t.Field("soundVolume", &SettingPopup::soundVolume);
  t.Field("sounds", &SettingPopup::sounds);
  t.Field("musics", &SettingPopup::musics);

  t.Method("SoundOn", &SettingPopup::SoundOn);
  t.Method("SoundOff", &SettingPopup::SoundOff);
  t.Method("MusicOn", &SettingPopup::MusicOn);
  t.Method("MusicOff", &SettingPopup::MusicOff);
  t.Method("SoundSet", &SettingPopup::SoundSet);
}

namespace {

// Indexed by graphics step: step 1, the middle one, selects engine level 2. Keep one entry per
// step, as an entry left out would silently become level 0.
constexpr int kQualityLevelOfStep[SettingPopup::kQualitySteps] = {0, 2, 5};

void SetShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

// Disabled sources stay in the scene, silent, and refuse to start until enabled again.
void SetAllEnabled(const std::vector<Ref<AudioSource>>& sources, bool enabled) {
  for (const Ref<AudioSource>& source : sources)
    if (source) source->SetEnabled(enabled);
}

}  // namespace

// Static, so a stored step can be applied without a popup instance. The range check protects the
// table lookup.
bool SettingPopup::ApplyQualityStep(int step) {
  if (step < 0 || step >= kQualitySteps) return false;
  Device::SetQualityLevel(kQualityLevelOfStep[step]);
  return true;
}

// The store is read once, at the first activation; afterwards the buttons and the store change
// together.
void SettingPopup::Awake() {
  ShowStoredSoundSetting();
  ShowStoredMusicSetting();
  ShowStoredQualitySetting();
}

void SettingPopup::ShowStoredSoundSetting() {
  // Any nonzero value counts as muted, not just the 1 that SoundOn stores.
  if (PlayerPrefs::GetInt(PrefKeys::kSound) != 0) {
    SetShown(soundOff, true);
    SetShown(soundOn, false);
    SetAllEnabled(sounds, false);
  } else {
    SetShown(soundOff, false);
    SetShown(soundOn, true);
    SetAllEnabled(sounds, true);
  }
}

void SettingPopup::ShowStoredMusicSetting() {
  if (PlayerPrefs::GetInt(PrefKeys::kMusic) != 0) {
    SetShown(musicOn, false);
    SetShown(musicOff, true);
    SetAllEnabled(musics, false);
  } else {
    SetShown(musicOn, true);
    SetShown(musicOff, false);
    SetAllEnabled(musics, true);
  }
}

void SettingPopup::ShowStoredQualitySetting() {
  int step = PlayerPrefs::GetInt(PrefKeys::kSoundVolume);
  if (step < 0 || step >= kQualitySteps) {
    // A stored 7 becomes 2 and a stored -1 becomes 0. The corrected step is not written back, so
    // the warning returns at each Awake until SoundSet stores a valid one.
    const int clamped = std::clamp(step, 0, kQualitySteps - 1);
    Log::Warning(Str("SettingPopup: stored \"", PrefKeys::kSoundVolume, "\" ", step, " is no graphics step (0..",
                     kQualitySteps - 1, "); showing ", clamped));
    step = clamped;
  }
  SelectMarker(step);
  ApplyQualityStep(step);
}

void SettingPopup::SelectMarker(int step) {
  // Clearing every marker first leaves at most one lit, whichever was lit before. The step must
  // not be negative, which both callers ensure; if the scene lists too few markers, none is lit
  // but the quality still changes.
  for (const Ref<GameObject>& marker : soundVolume) SetShown(marker, false);
  if (step < static_cast<int>(soundVolume.size())) SetShown(soundVolume[static_cast<size_t>(step)], true);
}

// Pressed while effects play, so it mutes: it swaps in the other button, stores 1 and disables the
// sources. SoundOff undoes each of these steps.
void SettingPopup::SoundOn() {
  SetShown(soundOff, true);
  SetShown(soundOn, false);
  PlayerPrefs::SetInt(PrefKeys::kSound, 1);
  SetAllEnabled(sounds, false);
}

void SettingPopup::SoundOff() {
  SetShown(soundOff, false);
  SetShown(soundOn, true);
  PlayerPrefs::SetInt(PrefKeys::kSound, 0);
  SetAllEnabled(sounds, true);
}

void SettingPopup::MusicOn() {
  SetShown(musicOn, false);
  SetShown(musicOff, true);
  PlayerPrefs::SetInt(PrefKeys::kMusic, 1);
  SetAllEnabled(musics, false);
}

void SettingPopup::MusicOff() {
  SetShown(musicOn, true);
  SetShown(musicOff, false);
  PlayerPrefs::SetInt(PrefKeys::kMusic, 0);
  SetAllEnabled(musics, true);
}

void SettingPopup::SoundSet(int i) {
  // A button bound with a step that does not exist is a scene fault; storing it would carry the
  // fault into every later start.
  QL_ERR_FAIL_COND(i < 0 || i >= kQualitySteps,
                   Str("SettingPopup.SoundSet(", i, "): the graphics steps are 0..", kQualitySteps - 1,
                       "; fix the button's argument"));
  // Here i is 0, 1 or 2, so ApplyQualityStep cannot refuse it. For 2, the third marker lights up,
  // 2 is stored and the engine goes to level 5.
  SelectMarker(i);
  PlayerPrefs::SetInt(PrefKeys::kSoundVolume, i);
  ApplyQualityStep(i);
}
