/*
 * Keeps the playback state of sound sources as integer tick counts and moves it on once per frame,
 * without touching an audio device. Play and PlayOneShot start sounds; the static step then calls
 * Advance on each enlisted source, which ends or wraps the main clip and drops finished one-shots.
 * Pause-all, master volume and the serial counter are shared by all sources. Muting and volume
 * change only what effectiveVolume reports, not how positions move.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

#include "platform/instance_list.h"

namespace ql {

namespace {

struct AudioState {
  bool allPaused = false;
  float masterVolume = 1.0f;
  uint64_t nextSerial = 1;
};

// Allocated once and never freed, so it is ready for use during static initialisation and still
// valid during static teardown.
AudioState& State() {
  static AudioState* state = new AudioState();
  return *state;
}

// Advances every playing source once per frame in real time, after the game's own updates, so
// a Play called during Update starts counting on the next frame.
class AudioStep final : public EngineSubsystem {
 public:
  AudioStep() { Engine::AddSubsystem(this); }
  void LateFrame() override {
    // Whole ticks, not the float frame time: a clip that ends on a frame boundary ends on it.
    const int64_t now = Time::unscaledTicks();
    const int64_t dt = now - lastTicks_;
    lastTicks_ = now;
    if (dt <= 0) return;
    // Indexing, not iterators: nothing here adds sources, but the list may be long-lived.
    auto& sources = detail::InstanceList<AudioSource>();
    for (size_t i = 0; i < sources.size(); ++i) sources[i]->Advance(dt);
  }
  // nextSerial is left alone, so a serial handed out before the restart is not used again after
  // it.
  void Reset() override {
    lastTicks_ = 0;
    AudioState& s = State();
    s.allPaused = false;
    s.masterVolume = 1.0f;
  }

 private:
  int64_t lastTicks_ = 0;
};

AudioStep audioStep;

}  // namespace

AudioSource::AudioSource() { detail::Enlist(this, instanceSlot_); }
// Unlist moves the last source into the freed slot and needs the member pointer to correct that
// source's stored slot.
AudioSource::~AudioSource() { detail::Unlist(this, instanceSlot_, &AudioSource::instanceSlot_); }
const std::vector<AudioSource*>& AudioSource::Instances() { return detail::InstanceList<AudioSource>(); }

void AudioSource::Play() {
  if (!isActiveAndEnabled()) return;  // silent by design, not an error: sound settings disable sources
  if (!clip) {
    if (!warnedNoClip_)
      Log::Warning(Str("AudioSource on ", gameObject().path(), ": Play with no clip; nothing plays"));
    warnedNoClip_ = true;
    return;
  }
  playing_ = true;
  paused_ = false;
  position_ = 0;
  // The counter is shared with one-shots and other sources, so this value rises on each Play but
  // may jump by more than one. It starts at 1, which leaves 0 for a source that has not played.
  playSerial_ = State().nextSerial++;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
  oneShots_.clear();
}

void AudioSource::Pause() {
  // Pausing takes hold only while playing, so paused_ implies playing_. One-shots run on through
  // it.
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
  if (!isActiveAndEnabled()) return;
  if (!shot) {
    Log::Warning(Str("AudioSource on ", gameObject().path(), ": PlayOneShot with no clip"));
    return;
  }
  OneShot s;
  s.clip = std::move(shot);
  s.volumeScale = std::clamp(volumeScale, 0.0f, 1.0f);
  // Stored as time at normal speed; Advance applies the pitch, so a later pitch change also
  // affects shots already sounding.
  s.remainingTicks = Time::ToTicks(s.clip->length);
  s.serial = State().nextSerial++;
  oneShots_.push_back(std::move(s));
}

float AudioSource::time() const { return static_cast<float>(Time::ToSeconds(position_)); }

void AudioSource::SetTime(float seconds) {
  // Without a clip the length is 0, which forces the position to 0.
  const int64_t length = clip ? Time::ToTicks(clip->length) : 0;
  position_ = std::clamp<int64_t>(Time::ToTicks(seconds), 0, length);
}

bool AudioSource::Audible() const { return !mute && (ignoreListenerPause || !State().allPaused); }

float AudioSource::effectiveVolume() const {
  if (!isPlaying() || !Audible()) return 0.0f;
  return std::clamp(volume, 0.0f, 1.0f) * State().masterVolume;
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

// Stopping clears the position and the one-shots, so a source enabled again does not resume
// midway.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::Advance(int64_t ticks) {
  if (!alive() || (State().allPaused && !ignoreListenerPause)) return;
  // The sign of the pitch is dropped, so -1 moves forward like 1; at pitch 1.5, 100 ticks become
  // 150.
  const int64_t step = std::llround(static_cast<double>(ticks) * std::fabs(static_cast<double>(pitch)));
  AdvanceOneShots(step);
  if (!playing_ || paused_) return;
  const int64_t length = clip ? Time::ToTicks(clip->length) : 0;
  position_ += step;
  if (position_ < length) return;
  // The remainder keeps the overshoot: with length 100, position 90 and step 25, 115 wraps to 15.
  // The length test avoids a division by zero when the clip is gone or empty.
  if (loop && length > 0) {
    position_ %= length;
  } else {
    playing_ = false;
    position_ = 0;
  }
}

void AudioSource::AdvanceOneShots(int64_t clipTicks) {
  for (OneShot& s : oneShots_) s.remainingTicks -= clipTicks;
  std::erase_if(oneShots_, [](const OneShot& s) { return s.remainingTicks <= 0; });
}

void AudioSource::PauseAll(bool paused) { State().allPaused = paused; }
bool AudioSource::allPaused() { return State().allPaused; }
void AudioSource::SetMasterVolume(float v) { State().masterVolume = std::clamp(v, 0.0f, 1.0f); }
float AudioSource::masterVolume() { return State().masterVolume; }

QL_REGISTER_COMPONENT(AudioSource) {
  t.Field("clip", &AudioSource::clip);
  t.Field("loop", &AudioSource::loop);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("volume", &AudioSource::volume);
  t.Field("mute", &AudioSource::mute);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
  t.Method("Play", &AudioSource::Play);
  t.Method("Stop", &AudioSource::Stop);
  t.Method("Pause", &AudioSource::Pause);
  t.Method("UnPause", &AudioSource::UnPause);
}

QL_REGISTER_COMPONENT(AudioListener) {}

}  // namespace ql
