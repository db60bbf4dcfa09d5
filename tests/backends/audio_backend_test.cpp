// The mixer back end on SDL's dummy audio driver: every source state reaches its channel, and
// the resampler that gives the engine its pitch reads the clip at the right speed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backends/sdl/sdl_audio.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace ql;

namespace {

// Plays sources in the engine and compares them with the voices the mixer reports. The fixture
// starts the engine, opens the mixer and loads one short clip; a test then changes a source, runs
// a frame and reads the voices, since it is the frame that carries the change across. Two further
// tests work without the fixture: one opens a mixer on a driver that does not exist, the other
// calls the resampler directly on a hand-made clip.
class MixerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already chosen in the environment; the dummy is only the
    // default.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/render";
    config.bootPrefab = "";
    Engine::Init(config);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a closed
    // mixer or an empty clip.
    ASSERT_TRUE(mixer.Open());
    std::string error;
    beep = assets::Load<AudioClip>("audio/beep.wav", error);
    ASSERT_TRUE(beep) << error;
  }
  void TearDown() override {
    Engine::Shutdown();
    mixer.Close();
    Log::SetEcho(true);
  }
  Ref<AudioSource> Source(bool loop) {
    auto s = CreateGameObject("Speaker")->AddComponent<AudioSource>();
    // Each test decides when the sound begins, so the source must not start by itself.
    s->playOnAwake = false;
    s->clip = beep;
    s->loop = loop;
    return s;
  }
  // One source can own several voices, its own and one for each one-shot, so this returns a list;
  // it is empty once the source holds no channel.
  std::vector<sdl::MixerAudio::VoiceInfo> VoicesOf(const Ref<AudioSource>& s) {
    std::vector<sdl::MixerAudio::VoiceInfo> out;
    for (const auto& v : mixer.Voices())
      if (v.source == s->handle()) out.push_back(v);
    return out;
  }

  sdl::MixerAudio mixer;
  std::shared_ptr<const AudioClip> beep;
};

TEST_F(MixerTest, APlayingSourceHasAChannelWithItsLoopPitchAndVolume) {
  auto s = Source(true);
  s->pitch = 1.5f;
  s->volume = 0.5f;
  s->Play();
  Engine::RunFrames(1);
  auto voices = VoicesOf(s);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].clip, "audio/beep.wav");
  EXPECT_GE(voices[0].channel, 0);
  EXPECT_TRUE(voices[0].loop);
  EXPECT_FLOAT_EQ(voices[0].pitch, 1.5f);
  EXPECT_NEAR(voices[0].volume, 0.5f, 1e-6);
  EXPECT_FALSE(voices[0].paused);
  // The engine's revs move the pitch while it plays, on the same channel.
  s->pitch = 0.8f;
  Engine::RunFrames(1);
  voices = VoicesOf(s);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_FLOAT_EQ(voices[0].pitch, 0.8f);
}

TEST_F(MixerTest, MuteAndMasterVolumeReachTheChannel) {
  auto s = Source(true);
  s->volume = 0.8f;
  s->Play();
  // What is heard is volume times master, or 0 when muted: with volume 0.8 and master 0.5 it is
  // 0.4.
  struct Case {
    bool mute;
    float master, heard;
  } cases[] = {{false, 1.0f, 0.8f}, {true, 1.0f, 0.0f}, {false, 0.5f, 0.4f}, {false, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    s->mute = c.mute;
    AudioSource::SetMasterVolume(c.master);
    Engine::RunFrames(1);
    auto voices = VoicesOf(s);
    ASSERT_EQ(voices.size(), 1u) << "a muted source keeps its channel and goes on playing";
    EXPECT_NEAR(voices[0].volume, c.heard, 1e-6) << "mute " << c.mute << ", master " << c.master;
  }
}

TEST_F(MixerTest, PauseAllHoldsEveryChannelButThePauseScreens) {
  auto music = Source(true), pauseMenu = Source(true);
  // This flag is the only difference between the two sources, so it alone explains why one keeps
  // sounding under PauseAll.
  pauseMenu->ignoreListenerPause = true;
  music->Play();
  pauseMenu->Play();
  AudioSource::PauseAll(true);
  Engine::RunFrames(1);
  ASSERT_EQ(VoicesOf(music).size(), 1u);
  EXPECT_TRUE(VoicesOf(music)[0].paused);
  EXPECT_FALSE(VoicesOf(pauseMenu)[0].paused);
  AudioSource::PauseAll(false);
  Engine::RunFrames(1);
  EXPECT_FALSE(VoicesOf(music)[0].paused);
}

TEST_F(MixerTest, StoppedDisabledAndEndedSourcesGiveTheirChannelBack) {
  // Three ways to lose a channel: stopped, disabled, and played to the end. Only the third does
  // not loop, so it can end by itself.
  auto stopped = Source(true), disabled = Source(true), once = Source(false);
  stopped->Play();
  disabled->Play();
  once->Play();
  Engine::RunFrames(1);
  EXPECT_EQ(mixer.Voices().size(), 3u);
  stopped->Stop();
  disabled->SetEnabled(false);
  disabled->Play();  // a disabled source does not start
  Engine::RunFrames(1);
  EXPECT_TRUE(VoicesOf(stopped).empty());
  EXPECT_TRUE(VoicesOf(disabled).empty());
  EXPECT_EQ(VoicesOf(once).size(), 1u);
  Engine::RunFrames(40);  // past the end of the half-second clip
  EXPECT_TRUE(mixer.Voices().empty());
}

TEST_F(MixerTest, OneShotsPlayOverTheSourceOnChannelsOfTheirOwn) {
  auto s = Source(true);
  s->Play();
  s->PlayOneShot(beep, 0.5f);
  s->PlayOneShot(beep, 1.0f);
  Engine::RunFrames(1);
  auto voices = VoicesOf(s);
  // One looping voice and two one-shots: a one-shot neither replaces the source's own voice nor
  // the other one-shot.
  ASSERT_EQ(voices.size(), 3u);
  int shots = 0;
  for (const auto& v : voices) shots += v.oneShot ? 1 : 0;
  EXPECT_EQ(shots, 2);
  EXPECT_NE(voices[0].channel, voices[1].channel);
}

TEST_F(MixerTest, PlayAgainStartsTheClipOver) {
  auto s = Source(true);
  s->Play();
  // Moves the clip forward first, so the small position below shows that the second Play went back
  // to the start, on one voice and not on a second beside the old one.
  Engine::RunFrames(12);
  s->Play();
  Engine::RunFrames(1);
  auto voices = VoicesOf(s);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_LT(voices[0].position, 0.1);
}

TEST(MixerWithoutDevice, GameGoesOnSilentlyAndSaysSoOnce) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = before ? before : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Log::SetEcho(false);
  Log::Clear();
  sdl::MixerAudio mixer;
  EXPECT_FALSE(mixer.Open());
  // Opening fails a second time as well, but the count below allows a single warning for both
  // attempts.
  EXPECT_FALSE(mixer.Open());
  int warnings = 0;
  for (const LogLine& line : Log::Lines()) warnings += line.text.find("without sound") != std::string::npos ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  mixer.Sync();  // nothing to drive, nothing breaks
  EXPECT_TRUE(mixer.Voices().empty());
  // An unset variable was saved as an empty string, so it is removed again here and not set to
  // nothing.
  if (saved.empty())
    unsetenv("SDL_AUDIODRIVER");
  else
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  Log::SetEcho(true);
}

TEST(Resample, ReadsTheClipAtThePitch) {
  // A ramp of four stereo frames: left 0, 100, 200, 300; right the same negated.
  const int16_t clip[] = {0, 0, 100, -100, 200, -200, 300, -300};
  // Reading between frames interpolates. At pitch 1.5 with looping the positions are 0, 1.5, 3,
  // 0.5, 2 and 3.5; the last lies halfway between frame 3 (300) and the wrapped frame 0 (0), which
  // gives 150. Without looping, output past the end is filled with 0. The flag more tells whether
  // the clip has anything left: at pitch 0.5 six frames only reach position 2.5, so it is true.
  struct Case {
    double pitch;
    bool loop;
    std::vector<int16_t> left;  // the left channel of 6 output frames
    bool more;
  } cases[] = {
      {1.0, false, {0, 100, 200, 300, 0, 0}, false},
      {2.0, false, {0, 200, 0, 0, 0, 0}, false},
      {0.5, false, {0, 50, 100, 150, 200, 250}, true},
      {1.0, true, {0, 100, 200, 300, 0, 100}, true},
      {1.5, true, {0, 150, 300, 50, 200, 150}, true},
  };
  for (const Case& c : cases) {
    int16_t out[12];
    double cursor = 0.0;
    const bool more = sdl::ResampleStereo(clip, 4, cursor, c.pitch, c.loop, out, 6);
    std::vector<int16_t> left, right;
    for (int i = 0; i < 6; ++i) {
      left.push_back(out[i * 2]);
      // Negating the right channel lets both sides be compared with the same expected list, and a
      // mix-up of the channels would show as a wrong sign.
      right.push_back(static_cast<int16_t>(-out[i * 2 + 1]));
    }
    EXPECT_EQ(left, c.left) << "pitch " << c.pitch << (c.loop ? " looping" : "");
    EXPECT_EQ(right, c.left);
    EXPECT_EQ(more, c.more);
  }
}

}  // namespace
