// The two once-per-installation sounds: the background track heard only on the first start,
// and the ring tone that is different the first time.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/demoaudio.h"
#include "audio/random_ring_tone.h"
#include "core/pref_keys.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"

using namespace ql;

namespace {

// Checks two components whose sound depends on a stored preference. Every test calls Launch to
// start the engine, builds an inactive object, fills in its references and only then activates it,
// so the components start fully wired. SetUp and TearDown wipe the preferences but Launch leaves
// them alone, so two launches within one test act as two starts of the same installation.
class FirstRunAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }
  static void Launch() {
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
  }
  static std::shared_ptr<const AudioClip> Clip(const char* path) {
    std::string error;
    auto clip = assets::Load<AudioClip>(path, error);
    EXPECT_TRUE(clip) << error;
    return clip;
  }
  // A background source with a demoaudio pointing at it, started.
  static Ref<AudioSource> StartBackground() {
    Ref<GameObject> object = CreateGameObject("Background");
    // Kept inactive while bg is assigned, so demoaudio finds its source already in place when it
    // starts.
    object->SetActive(false);
    Ref<AudioSource> bg = object->AddComponent<AudioSource>();
    object->AddComponent<demoaudio>()->bg = bg;
    object->SetActive(true);
    Engine::RunFrames(1);
    return bg;
  }
};

TEST_F(FirstRunAudioTest, TheBackgroundTrackIsHeardOnlyUntilGotHoldsText) {
  struct Case {
    std::optional<std::string> got;
    bool muted;
  } cases[] = {{std::nullopt, false}, {"", false}, {"1", true}, {"anything", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.got.value_or("<absent>"));
    // The previous case has left "1" under the key, and Launch would carry it over into this one.
    PlayerPrefs::DeleteAll();
    if (c.got) PlayerPrefs::SetString(PrefKeys::kGot, *c.got);
    Launch();
    // The mute follows the value found at the start, while afterwards the key holds "1" in every
    // case, even where it held "anything".
    EXPECT_EQ(StartBackground()->mute, c.muted);
    EXPECT_EQ(PlayerPrefs::GetString(PrefKeys::kGot), "1");
  }
}

TEST_F(FirstRunAudioTest, TheBackgroundTrackIsMutedFromTheSecondStartOn) {
  Launch();
  EXPECT_FALSE(StartBackground()->mute);
  Launch();
  EXPECT_TRUE(StartBackground()->mute);
}

TEST_F(FirstRunAudioTest, TheFirstRingToneSoundsOnceAndTheSecondEverAfter) {
  Launch();
  const auto first = Clip("audio/ringtone_first.wav");
  const auto usual = Clip("audio/ringtone.wav");
  Ref<GameObject> phone = CreateGameObject("Phone");
  phone->SetActive(false);
  Ref<AudioSource> source = phone->AddComponent<AudioSource>();
  // With this off, the isPlaying checks below can only be met by RandomRingTone starting the
  // source.
  source->playOnAwake = false;
  phone->AddComponent<RandomRingTone>()->Ringtones = {first, usual};

  phone->SetActive(true);
  EXPECT_EQ(source->clip, first);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kFirstTimeTone, -1), 1);

  // Activating the phone again is enough for a new choice, without a restart: the stored 1 now
  // selects the second entry.
  phone->SetActive(false);
  phone->SetActive(true);
  EXPECT_EQ(source->clip, usual);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(FirstRunAudioTest, ARingToneListShorterThanTwoIsReportedAndPlaysNothing) {
  Launch();
  Ref<GameObject> phone = CreateGameObject("Phone");
  phone->SetActive(false);
  Ref<AudioSource> source = phone->AddComponent<AudioSource>();
  source->playOnAwake = false;
  phone->AddComponent<RandomRingTone>()->Ringtones = {Clip("audio/ringtone.wav")};
  phone->SetActive(true);
  EXPECT_TRUE(Log::Contains("Ringtones"));
  EXPECT_FALSE(source->isPlaying());
  // The key stays absent, so a refused list does not use up the first-time tone.
  EXPECT_FALSE(PlayerPrefs::HasKey(PrefKeys::kFirstTimeTone));
}

}  // namespace
