#pragma once
// Plays the game's audio sources through SDL2_mixer. The sources keep the state (playing, time,
// pitch, volume, pause); once per frame this back end brings the mixer's channels in line with
// it. Each sound is one mixer channel whose samples are read from the clip at the source's
// pitch, so an engine loop glides up and down with the revs instead of jumping between copies.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

struct Mix_Chunk;

namespace ql::sdl {

class MixerAudio final : public EngineSubsystem {
 public:
  MixerAudio();
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Opens the audio device and joins the engine's frame. With no device the game goes on
  // silently; that is said once in the log and false is returned.
  bool Open();
  void Close();
  bool isOpen() const { return open_; }

  // The app in the background: every channel holds where it is.
  void SetApplicationPaused(bool paused);

  void EndOfFrame() override { Sync(); }
  void Reset() override;
  // Brings the channels in line with the sources now.
  void Sync();

  // What a channel plays, as tests and diagnostics see it.
  struct VoiceInfo {
    Handle source;
    bool oneShot = false;
    std::string clip;
    int channel = -1;
    float volume = 0.0f;  // 0..1, as sent to the mixer
    float pitch = 1.0f;
    bool loop = false;
    bool paused = false;
    double position = 0.0;  // seconds into the clip
  };
  std::vector<VoiceInfo> Voices() const;

 private:
  struct Clip;
  struct Voice;
  static void Effect(int channel, void* stream, int length, void* voice);
  std::shared_ptr<Clip> LoadClip(const std::string& assetPath);
  Voice* Start(std::shared_ptr<Clip> clip, Handle source, bool oneShot, uint64_t serial, double startSeconds);
  void Free(Voice* voice);

  bool open_ = false;
  bool warned_ = false;
  bool appPaused_ = false;
  int frequency_ = 44100;
  std::vector<int16_t> silence_;
  Mix_Chunk* silentChunk_ = nullptr;
  std::map<std::string, std::shared_ptr<Clip>> clips_;
  std::vector<std::unique_ptr<Voice>> voices_;
  mutable std::mutex mutex_;  // between Sync and the mixer's thread; never held across a Mix_ call
};

// Linear-interpolation read of interleaved stereo samples at `pitch` frames per output frame,
// from `cursor` (in frames). Returns false once a non-looping sound has run out; the rest of
// `out` is then silence. Split out so the resampling can be checked without a device.
bool ResampleStereo(const int16_t* samples, size_t frames, double& cursor, double pitch, bool loop, int16_t* out,
                    size_t outFrames);

}  // namespace ql::sdl
