#pragma once
// Sound sources as the game sees them. Playback state lives here and advances in real time, so
// music and effects keep going while game time is slowed or frozen; a windowed back end reads
// this state to drive the mixer, and headless runs keep exactly the same state with no device.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

class AudioSource : public Component {
  QL_COMPONENT(AudioSource)
 public:
  AudioSource();
  ~AudioSource() override;

  // Scene data.
  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  float pitch = 1.0f;   // playback speed; 2 plays twice as fast, 0 holds the sound where it is
  float volume = 1.0f;  // 0..1
  bool mute = false;    // keeps playing (and advancing), only silent
  bool playOnAwake = true;  // starts each time the source becomes active and enabled
  bool ignoreListenerPause = false;  // keeps playing through PauseAll (sounds of a pause screen)

  // From the start of the clip. A disabled or inactive source stays silent and does not start.
  void Play();
  void Stop();
  // Holds the position; UnPause goes on from there.
  void Pause();
  void UnPause();
  // Plays `shot` once over whatever the source is playing, without touching clip or position.
  void PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale = 1.0f);

  // True from Play until Stop, Pause, disabling, or a non-looping clip's end. Stays true while
  // all audio is paused: the sound resumes where it was.
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  // Position in the clip, in seconds.
  float time() const;
  void SetTime(float seconds);
  // What the mixer should hear from the main clip now: 0 when muted, paused or not playing.
  float effectiveVolume() const;

  struct OneShot {
    std::shared_ptr<const AudioClip> clip;
    float volumeScale = 1.0f;
    int64_t remainingTicks = 0;  // clip time left (see Time::kTicksPerSecond)
    uint64_t serial = 0;     // new for each shot, so a back end can tell a fresh one apart
  };
  const std::vector<OneShot>& oneShots() const { return oneShots_; }
  int oneShotsPlaying() const { return static_cast<int>(oneShots_.size()); }
  // Grows by one on every Play, so a back end sees a restart of an already playing source.
  uint64_t playSerial() const { return playSerial_; }

  // One call pauses (true) or resumes (false) all game audio.
  static void PauseAll(bool paused);
  static bool allPaused();
  // Overall volume, 0..1, applied on top of every source's own.
  static void SetMasterVolume(float volume);
  static float masterVolume();
  // Every source in existence, live or staged; the back end and the audio step walk it.
  static const std::vector<AudioSource*>& Instances();

  void OnEnable() override;
  void OnDisable() override;

  // Moves this source on by `ticks` of real time (the engine calls it once per frame). Clip
  // positions are whole ticks too, so a clip ends exactly on the frame its length is reached.
  void Advance(int64_t ticks);

 private:
  void AdvanceOneShots(int64_t clipTicks);
  bool Audible() const;

  bool playing_ = false;
  bool paused_ = false;
  int64_t position_ = 0;  // ticks into the clip
  uint64_t playSerial_ = 0;
  bool warnedNoClip_ = false;
  std::vector<OneShot> oneShots_;
  size_t instanceSlot_ = 0;
};

// Where the player hears from (the main camera). The headless step has no use for its place;
// the windowed back end does, and scene files carry it on their cameras.
class AudioListener : public Component {
  QL_COMPONENT(AudioListener)
};

}  // namespace ql
