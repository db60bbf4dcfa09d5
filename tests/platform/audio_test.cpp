// Audio state: real-time playback with pitch, loops, one-shots, the pause of all audio, and
// sources that are disabled or inactive staying silent.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/time.h"

using namespace ql;

namespace {

// Drives audio sources through whole engine frames and checks the playback state they report. Each
// test gets a fresh engine on the media folder; Source() builds a speaker whose clip has just a
// length and a path, and Engine::RunFrames then moves its position on by 1/60 s a frame. The pause
// of all audio and the master volume are static, so sources share them until the next Engine::Init
// puts them back.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/media";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  static std::shared_ptr<const AudioClip> Clip(float seconds) {
    auto c = std::make_shared<AudioClip>();
    c->length = seconds;
    c->path = "test.wav";
    return c;
  }
  // A source that does not start by itself, with a clip of `seconds`.
  static Ref<AudioSource> Source(float seconds, bool active = true) {
    auto o = CreateGameObject("Speaker");
    // Switched off before the component is added, so with `active` false the source does not wake
    // while it is being set up.
    o->SetActive(active);
    auto s = o->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = Clip(seconds);
    return s;
  }
};

TEST_F(AudioTest, AClipThatDoesNotLoopEndsAfterItsLengthInRealTimeAtItsPitch) {
  // A 0.5 s clip lasts 30 frames at pitch 1, so frame 29 is the last that plays. Pitch 2 halves
  // that to 15 frames, pitch 0.5 doubles it to 60, and a negative pitch counts by its size. The
  // time scales 0 and 0.001 change nothing, as playback follows real time.
  struct Case {
    float pitch, timeScale;
    int lastPlayingFrame;  // frames of 1/60 s
  } cases[] = {{1.0f, 1.0f, 29}, {2.0f, 1.0f, 14}, {-2.0f, 1.0f, 14}, {0.5f, 1.0f, 59}, {1.0f, 0.0f, 29}, {1.0f, 0.001f, 29}};
  for (const Case& c : cases) {
    Time::SetTimeScale(c.timeScale);
    auto s = Source(0.5f);
    s->pitch = c.pitch;
    s->Play();
    Engine::RunFrames(c.lastPlayingFrame);
    EXPECT_TRUE(s->isPlaying()) << "pitch " << c.pitch << " time scale " << c.timeScale;
    Engine::RunFrames(1);
    EXPECT_FALSE(s->isPlaying()) << "pitch " << c.pitch << " time scale " << c.timeScale;
    EXPECT_EQ(s->time(), 0.0f);
  }
}

TEST_F(AudioTest, ALoopingClipWrapsAndPlayRestartsFromTheBeginning) {
  auto s = Source(0.5f);
  s->loop = true;
  s->Play();
  // 45 frames are 0.75 s; one wrap of the 0.5 s clip leaves 0.25 s.
  Engine::RunFrames(45);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.25f, 1e-4);
  uint64_t serial = s->playSerial();
  s->Play();
  EXPECT_EQ(s->time(), 0.0f);
  EXPECT_NE(s->playSerial(), serial) << "a restart is visible to the back end";
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, PauseAllHoldsEverySoundWhereItIsUntilResumed) {
  auto music = Source(1.0f);
  auto pauseMenu = Source(1.0f);
  pauseMenu->ignoreListenerPause = true;
  music->Play();
  pauseMenu->Play();
  music->PlayOneShot(Clip(0.25f));
  Engine::RunFrames(6);
  AudioSource::PauseAll(true);
  EXPECT_TRUE(AudioSource::allPaused());
  // These 2 s outlast the 0.9 s that pauseMenu has left, so it ends, while music stays at 0.1 s
  // and its 0.25 s one-shot, with 0.15 s to go, is still counted.
  Engine::RunFrames(120);
  EXPECT_TRUE(music->isPlaying()) << "paused, not stopped";
  EXPECT_NEAR(music->time(), 0.1f, 1e-4);
  EXPECT_EQ(music->oneShotsPlaying(), 1);
  EXPECT_EQ(music->effectiveVolume(), 0.0f);
  EXPECT_FALSE(pauseMenu->isPlaying()) << "a source that ignores the pause went on to its end";
  AudioSource::PauseAll(false);
  Engine::RunFrames(6);
  EXPECT_NEAR(music->time(), 0.2f, 1e-4);
  EXPECT_GT(music->effectiveVolume(), 0.0f);
}

TEST_F(AudioTest, OwnPauseHoldsThePositionAndUnPauseGoesOn) {
  auto s = Source(1.0f);
  s->Play();
  Engine::RunFrames(6);
  s->Pause();
  // Unlike the pause of all audio, a source's own pause makes isPlaying() false. The 60 frames
  // that follow would otherwise bring the 1 s clip to its end.
  EXPECT_FALSE(s->isPlaying());
  Engine::RunFrames(60);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.1f, 1e-4);
}

TEST_F(AudioTest, ADisabledOrInactiveSourceIsSilentAndDoesNotStart) {
  auto disabled = Source(1.0f);
  disabled->SetEnabled(false);
  auto inactive = Source(1.0f, false);
  for (AudioSource* s : {disabled.get(), inactive.get()}) {
    s->Play();
    s->PlayOneShot(Clip(1.0f));
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    EXPECT_EQ(s->effectiveVolume(), 0.0f);
  }
  // Disabling a playing source stops it; enabling one that plays on awake starts it again.
  disabled->playOnAwake = true;
  // playOnAwake is set first because enabling starts the clip at once, with no frame run in
  // between.
  disabled->SetEnabled(true);
  EXPECT_TRUE(disabled->isPlaying());
  Engine::RunFrames(3);
  disabled->SetEnabled(false);
  EXPECT_FALSE(disabled->isPlaying());
  inactive->playOnAwake = true;
  inactive->gameObject().SetActive(true);
  EXPECT_TRUE(inactive->isPlaying());
}

TEST_F(AudioTest, OneShotsPlayOverTheClipAndEndByThemselves) {
  auto s = Source(1.0f);
  auto click = Clip(0.1f);
  s->Play();
  s->PlayOneShot(click, 0.5f);
  s->PlayOneShot(click);
  EXPECT_EQ(s->oneShotsPlaying(), 2);
  EXPECT_EQ(s->oneShots()[0].volumeScale, 0.5f);
  EXPECT_NE(s->oneShots()[0].serial, s->oneShots()[1].serial);
  // 0.1 s is 6 frames, so both one-shots are over after 7, when the 1 s clip is only at about
  // 0.117 s.
  Engine::RunFrames(7);
  EXPECT_EQ(s->oneShotsPlaying(), 0);
  EXPECT_TRUE(s->isPlaying()) << "the main clip is untouched";
  s->PlayOneShot(nullptr);
  EXPECT_TRUE(Log::Contains("PlayOneShot with no clip"));
}

TEST_F(AudioTest, MuteKeepsPlayingSilently) {
  auto s = Source(1.0f);
  s->volume = 0.8f;
  s->Play();
  EXPECT_FLOAT_EQ(s->effectiveVolume(), 0.8f);
  AudioSource::SetMasterVolume(0.5f);
  // Source volume times master volume: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(s->effectiveVolume(), 0.4f);
  s->mute = true;
  Engine::RunFrames(6);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.1f, 1e-4);
  EXPECT_EQ(s->effectiveVolume(), 0.0f);
}

TEST_F(AudioTest, ASceneSourcePlaysOnAwakeWithTheClipItNamesAndANewLaunchResumesAudio) {
  AudioSource::PauseAll(true);
  AudioSource::SetMasterVolume(0.1f);
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(1);
  auto music = FindObjectOfType<AudioSource>();
  ASSERT_TRUE(music);
  ASSERT_TRUE(music->clip);
  EXPECT_EQ(music->clip->path, "audio/half.wav");
  EXPECT_NEAR(music->clip->length, 0.5f, 1e-6);
  // True although all audio is still paused: that pause silences a source and holds its position
  // but leaves isPlaying() alone.
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->loop);

  EngineConfig config;
  config.assetsRoot = QL_TEST_DATA "/media";
  config.bootPrefab = "";
  // Init again with no Shutdown before it: the static pause and master volume must go back to
  // their defaults.
  Engine::Init(config);
  EXPECT_FALSE(AudioSource::allPaused());
  EXPECT_EQ(AudioSource::masterVolume(), 1.0f);
}

TEST_F(AudioTest, PlayWithoutAClipWarnsOnce) {
  auto s = Source(1.0f);
  s->clip = nullptr;
  s->Play();
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  int warnings = 0;
  for (const LogLine& l : Log::Lines())
    if (l.text.find("Play with no clip") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
