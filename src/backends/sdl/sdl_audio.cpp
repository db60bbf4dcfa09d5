/*
 * Each sound runs on a mixer channel that loops a block of silence, while an effect callback on
 * the mixer's thread overwrites that silence with resampled clip data. After Open has succeeded,
 * Sync compares the live sources with the voices, starts what is missing, passes on pitch,
 * looping, pause, position and volume, and frees the voices no source wants. The callback advances
 * a voice's cursor and Sync reads or moves it, so both take the same mutex. Clips are loaded once
 * per path and kept until Close.
 */
#include "backends/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/assets.h"
#include "platform/audio.h"
#include "backends/sdl/sdl_lsan.h"
#include "platform/log.h"


namespace ql::sdl {

namespace {
constexpr int kChannels = 64;
constexpr int kSilenceFrames = 1024;
// A source whose mixer position strays further than this from its own is put back in place
// (it was moved with SetTime).
constexpr double kResyncSeconds = 0.25;
}  // namespace

// A decoded sound, shared by the cache and the voices that play it, so its samples stay valid as
// long as a voice can read them.
struct MixerAudio::Clip {
  Mix_Chunk* chunk = nullptr;
  std::string path;
  const int16_t* samples() const { return reinterpret_cast<const int16_t*>(chunk->abuf); }
  // A frame is four bytes, two channels of 16 bits: a chunk of 176400 bytes holds 44100 frames,
  // one second at the rate Open asks for.
  size_t frames() const { return chunk->alen / 4; }
  ~Clip() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

// The mixer gets this object's address as the effect's data, so a voice must keep its place on the
// heap and may not be destroyed while its channel can still call Effect.
struct MixerAudio::Voice {
  std::shared_ptr<Clip> clip;
  Handle source;
  bool oneShot = false;
  uint64_t serial = 0;
  int channel = -1;
  // The value last sent to the mixer. It starts at 0 to match the Mix_Volume call in Start, and
  // Sync sends only changes.
  float volume = 0.0f;
  // Shared with the mixer's thread, under the mutex.
  double cursor = 0.0;  // frames
  double pitch = 1.0;
  bool loop = false;
  bool paused = false;
  bool finished = false;
  std::mutex* mutex = nullptr;
};

// Each output frame blends the two clip frames around the cursor. At pitch 1.5 from cursor 0 the
// second output frame reads at 1.5, half of frame 1 and half of frame 2. The cursor must not be
// negative, since it is cast to an unsigned index, and it is left where the next block has to go
// on.
bool ResampleStereo(const int16_t* samples, size_t frames, double& cursor, double pitch, bool loop, int16_t* out,
                    size_t outFrames) {
  if (frames == 0) {
    std::memset(out, 0, outFrames * 4);
    return false;
  }
  const double length = static_cast<double>(frames);
  for (size_t i = 0; i < outFrames; ++i) {
    if (cursor >= length) {
      if (!loop) {
        std::memset(out + i * 2, 0, (outFrames - i) * 4);
        return false;
      }
      // The remainder keeps the fraction and also copes with a step longer than the clip: 10.5 in
      // a clip of 10 frames goes on at 0.5.
      cursor = std::fmod(cursor, length);
    }
    const size_t a = static_cast<size_t>(cursor);
    // When looping, the last frame blends into the first, so the seam is smooth. Otherwise it is
    // its own neighbour, which avoids a read past the end.
    const size_t b = a + 1 < frames ? a + 1 : (loop ? 0 : a);
    const double t = cursor - static_cast<double>(a);
    for (size_t c = 0; c < 2; ++c) {
      const double v = samples[a * 2 + c] * (1.0 - t) + samples[b * 2 + c] * t;
      out[i * 2 + c] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    cursor += pitch;
  }
  // A completely filled block can still end the sound: 4 frames at pitch 1 into 4 output frames
  // leave the cursor at 4, so the result is false unless it loops.
  return cursor < length || loop;
}

MixerAudio::MixerAudio() : silence_(kSilenceFrames * 2, 0) {}

MixerAudio::~MixerAudio() { Close(); }

bool MixerAudio::Open() {
  if (open_) return true;
  QL_DRIVER_ALLOCATIONS_BEGIN();
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // Exactly this format, so the samples the mixer hands over are what the resampler reads.
  ok = ok && Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) == 0;
  QL_DRIVER_ALLOCATIONS_END();
  if (!ok) {
    if (!warned_)
      Log::Warning(Str("no audio device could be opened (", SDL_GetError(), "); the game goes on without sound"));
    warned_ = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(kChannels);
  // The chunk points into silence_ without copying it, so that vector must not be resized while
  // the chunk is in use. The length is in bytes, two per sample.
  silentChunk_ = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(silence_.data()), static_cast<Uint32>(silence_.size() * 2));
  open_ = true;
  Engine::AddSubsystem(this);
  return true;
}

void MixerAudio::Close() {
  if (!open_) return;
  Engine::RemoveSubsystem(this);
  // The order matters: halting stops the callbacks that use the voices, and the clips must free
  // their chunks while the mixer is still open.
  Mix_HaltChannel(-1);
  voices_.clear();
  clips_.clear();
  Mix_FreeChunk(silentChunk_);
  silentChunk_ = nullptr;
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
}

// Drops the voices but keeps the device and the loaded clips. Sources that still play get new
// voices in the next Sync.
void MixerAudio::Reset() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  voices_.clear();
}

void MixerAudio::SetApplicationPaused(bool paused) {
  appPaused_ = paused;
  if (!open_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

void MixerAudio::Effect(int, void* stream, int length, void* data) {
  auto* v = static_cast<Voice*>(data);
  auto* out = static_cast<int16_t*>(stream);
  const size_t frames = static_cast<size_t>(length) / 4;
  std::lock_guard<std::mutex> lock(*v->mutex);
  // A held voice keeps its cursor, so it resumes at the same frame. Sync passes the absolute
  // pitch, so a pitch of 0 stands still here too.
  if (v->paused || v->finished || v->pitch <= 0.0) {
    std::memset(out, 0, static_cast<size_t>(length));
    return;
  }
  if (!ResampleStereo(v->clip->samples(), v->clip->frames(), v->cursor, v->pitch, v->loop, out, frames)) v->finished = true;
}

std::shared_ptr<MixerAudio::Clip> MixerAudio::LoadClip(const std::string& assetPath) {
  if (auto it = clips_.find(assetPath); it != clips_.end()) return it->second;
  auto clip = std::make_shared<Clip>();
  clip->path = assetPath;
  clip->chunk = Mix_LoadWAV((assets::Root() + "/" + assetPath).c_str());
  if (!clip->chunk) {
    Log::Warning(Str("sound '", assetPath, "' could not be decoded (", Mix_GetError(), "); it stays silent"));
    clip = nullptr;
  }
  // A failed load is stored as null as well, so a broken file is tried and logged once, not every
  // frame.
  return clips_[assetPath] = clip;
}

MixerAudio::Voice* MixerAudio::Start(std::shared_ptr<Clip> clip, Handle source, bool oneShot, uint64_t serial, double startSeconds) {
  auto v = std::make_unique<Voice>();
  v->clip = std::move(clip);
  v->source = source;
  v->oneShot = oneShot;
  v->serial = serial;
  v->mutex = &mutex_;
  v->cursor = startSeconds * frequency_;
  // The channel plays silence forever; the effect writes the clip's samples over it.
  v->channel = Mix_PlayChannel(-1, silentChunk_, -1);
  // Nothing has been stored yet, so the next Sync tries again while the source still wants the
  // sound.
  if (v->channel < 0) return nullptr;  // every channel busy: this sound is dropped
  Mix_Volume(v->channel, 0);
  Mix_RegisterEffect(v->channel, &MixerAudio::Effect, nullptr, v.get());
  voices_.push_back(std::move(v));
  return voices_.back().get();
}

void MixerAudio::Free(Voice* voice) {
  // The halt has to come before the erase, because the effect holds a bare pointer to the voice.
  if (voice->channel >= 0) Mix_HaltChannel(voice->channel);  // also drops the effect
  std::erase_if(voices_, [voice](const std::unique_ptr<Voice>& v) { return v.get() == voice; });
}

void MixerAudio::Sync() {
  if (!open_) return;
  const bool pauseAll = AudioSource::allPaused();
  // Which voices each live source wants now.
  std::map<std::pair<uint32_t, uint64_t>, Voice*> existing;
  // A source's own clip is filed under 0 and its one-shots under their serials, so one source can
  // have several voices at once.
  for (auto& v : voices_) existing[{v->source.index, v->oneShot ? v->serial : 0}] = v.get();
  std::vector<Voice*> wanted;
  struct Target {
    Voice* voice;
    double pitch;
    bool loop, paused;
    float volume;
    double position;  // < 0: leave where it is
  };
  std::vector<Target> targets;

  for (AudioSource* s : AudioSource::Instances()) {
    if (!s->alive()) continue;
    const double pitch = std::fabs(static_cast<double>(s->pitch));
    const bool held = pauseAll && !s->ignoreListenerPause;
    const bool audible = !s->mute && !held;
    if ((s->isPlaying() || s->isPaused()) && s->clip) {
      Voice* v = nullptr;
      // Handle, serial and path must all agree. A restarted source or a changed clip therefore
      // gets a new voice, and the old one is freed at the end of this call.
      if (auto it = existing.find({s->handle().index, 0}); it != existing.end() && it->second->source == s->handle() &&
                                                           it->second->serial == s->playSerial() &&
                                                           it->second->clip && it->second->clip->path == s->clip->path)
        v = it->second;
      if (!v) {
        if (auto clip = LoadClip(s->clip->path)) v = Start(clip, s->handle(), false, s->playSerial(), s->time());
      }
      if (v) {
        wanted.push_back(v);
        double position = -1.0;
        const double length = static_cast<double>(v->clip->frames()) / frequency_;
        double mixerAt;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          mixerAt = v->cursor / frequency_;
        }
        double drift = std::fabs(mixerAt - s->time());
        // Around the loop's seam the short way counts: with the mixer at 9.9 s and the source at
        // 0.1 s of a 10 s clip, the drift is 0.2 s rather than 9.8 s, and the voice is left alone.
        if (s->loop && length > 0) drift = std::min(drift, length - drift);
        if (drift > kResyncSeconds) position = s->time();
        targets.push_back({v, pitch, s->loop, s->isPaused() || held, s->effectiveVolume(), position});
      }
    }
    for (const AudioSource::OneShot& shot : s->oneShots()) {
      if (!shot.clip) continue;
      Voice* v = nullptr;
      if (auto it = existing.find({s->handle().index, shot.serial}); it != existing.end() && it->second->source == s->handle())
        v = it->second;
      if (!v) {
        if (auto clip = LoadClip(shot.clip->path)) v = Start(clip, s->handle(), true, shot.serial, 0.0);
      }
      if (!v) continue;
      wanted.push_back(v);
      const float volume = audible ? std::clamp(s->volume, 0.0f, 1.0f) * shot.volumeScale * AudioSource::masterVolume() : 0.0f;
      targets.push_back({v, pitch, false, held, volume, -1.0});
    }
  }

  {
    // All voices change under one lock. The Mix_Volume calls wait until it is released, since the
    // mixer holds its own lock while Effect waits for this one, and taking both here could
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Target& t : targets) {
      t.voice->pitch = t.pitch;
      t.voice->loop = t.loop;
      t.voice->paused = t.paused;
      if (t.position >= 0.0) {
        t.voice->cursor = t.position * frequency_;
        // A sound that had run out plays again once its source has been moved.
        t.voice->finished = false;
      }
    }
  }
  for (const Target& t : targets) {
    if (t.voice->volume != t.volume) {
      t.voice->volume = t.volume;
      Mix_Volume(t.voice->channel, static_cast<int>(std::lround(t.volume * MIX_MAX_VOLUME)));
    }
  }
  // Voices nobody wants any more (stopped, finished, source gone) give their channel back.
  std::vector<Voice*> unwanted;
  for (auto& v : voices_)
    if (std::find(wanted.begin(), wanted.end(), v.get()) == wanted.end()) unwanted.push_back(v.get());
  for (Voice* v : unwanted) Free(v);
}

std::vector<MixerAudio::VoiceInfo> MixerAudio::Voices() const {
  std::vector<VoiceInfo> out;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& v : voices_)
    out.push_back({v->source, v->oneShot, v->clip ? v->clip->path : std::string(), v->channel, v->volume,
                   static_cast<float>(v->pitch), v->loop, v->paused || appPaused_,
                   v->cursor / static_cast<double>(frequency_)});
  return out;
}

}  // namespace ql::sdl
