// The sound controller prefab in a scene with the sound hub and a light: the stored settings
// applied at start, and each sound event reaching its own source.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_controller.h"
#include "core/level_delegates.h"
#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

// Runs the sound controller prefab in a small live scene and checks which audio sources are
// enabled, playing or restarted. Launch builds the scene and fills the shared references, so a
// test stores its preferences first, calls Launch, and only then touches the hubs or the
// controller. Tests then raise events on the hubs and read the outcome from the controller's child
// objects, found by name or walked in order. Preferences are wiped before and after a test, so
// nothing stored carries over to the next one.
class SoundControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    PlayerPrefs::DeleteAll();
  }
  // Any log line above Info fails the test, even when its own checks passed. The log is read
  // before the engine shuts down, so lines written during shutdown are not judged.
  void TearDown() override {
    for (const LogLine& line : Log::Lines()) EXPECT_EQ(line.level, LogLevel::Info) << line.text;
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }

  // A test may launch more than once. Another call starts the engine again and points all five
  // references at new objects, so nothing taken from an earlier launch should be used after it.
  void Launch() {
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
    Ref<GameObject> hubs = CreateGameObject("Hubs");
    hub = hubs->AddComponent<SoundDelegate>();
    level = hubs->AddComponent<LevelDelegates>();
    vehicles = hubs->AddComponent<VehicleDelegates>();
    Ref<GameObject> lightObject = CreateGameObject("Directional Light");
    light = lightObject->AddComponent<Light>();
    light->shadows = LightShadows::Hard;  // neither of the two the settings choose
    Ref<GameObject> holder = CreateGameObject("Holder");
    // The prefab is created under an inactive holder so that its lights reference can be set
    // before the controller wakes. Activating the holder then starts it with the hubs, the light
    // and the stored settings already in place.
    holder->SetActive(false);
    controller = Instantiate(*LoadPrefab("sound_controller"), holder.get())->GetComponent<SoundController>();
    controller->lights = lightObject;
    holder->SetActive(true);
    Engine::RunFrames(2);
  }

  // A misspelt name in a test's table throws with that name in the message, instead of following a
  // null reference.
  AudioSource& Source(const char* name) const {
    Ref<GameObject> child = controller->gameObject().FindChild(name);
    if (!child) throw std::runtime_error(std::string("no source ") + name);
    return *child->GetComponent<AudioSource>();
  }
  // The names of the controller's sources that are playing.
  std::vector<std::string> Playing() const {
    // Names come out in child order, and stopped sources are left out. Comparing the result with a
    // one-name list therefore proves two things: that source plays, and no other does.
    std::vector<std::string> out;
    for (size_t i = 0; i < controller->gameObject().childCount(); ++i) {
      GameObject& child = *controller->gameObject().child(i);
      if (child.GetComponent<AudioSource>()->isPlaying()) out.push_back(child.name);
    }
    return out;
  }
  void StopAll() const {
    for (size_t i = 0; i < controller->gameObject().childCount(); ++i)
      controller->gameObject().child(i)->GetComponent<AudioSource>()->Stop();
  }

  Ref<SoundDelegate> hub;
  Ref<LevelDelegates> level;
  Ref<VehicleDelegates> vehicles;
  Ref<Light> light;
  Ref<SoundController> controller;
};

// A stored 1 switches a group off; 0 or no value leaves it on. The row {1, 0, 2} thus expects
// effects disabled, music enabled and soft shadows. For the light, step 0 or no value gives None,
// while 1 and 2 give Soft.
TEST_F(SoundControllerTest, StoredSettingsSwitchTheScenesSourcesAndTheLightsShadowsAtStart) {
  struct Case {
    std::optional<int> sound, music, step;
    bool effectsOn, musicOn;
    LightShadows shadows;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, true, LightShadows::None},  // fresh install
      {1, 0, 2, false, true, LightShadows::Soft},
      {0, 1, 1, true, false, LightShadows::Soft},
      {1, 1, 0, false, false, LightShadows::None},
  };
  for (const Case& c : cases) {
    // In the trace, -1 stands for a preference that was not stored.
    SCOPED_TRACE(testing::Message() << "Sound " << c.sound.value_or(-1) << " Music " << c.music.value_or(-1)
                                    << " SoundVolume " << c.step.value_or(-1));
    PlayerPrefs::DeleteAll();
    if (c.sound) PlayerPrefs::SetInt(PrefKeys::kSound, *c.sound);
    if (c.music) PlayerPrefs::SetInt(PrefKeys::kMusic, *c.music);
    if (c.step) PlayerPrefs::SetInt(PrefKeys::kSoundVolume, *c.step);
    Launch();
    // The sizes are asserted first because the loops below would pass without checking anything on
    // empty lists. 16 effects and 3 music tracks make 19, as many as the event table in the next
    // test has rows.
    ASSERT_EQ(controller->sounds.size(), 16u);
    ASSERT_EQ(controller->musics.size(), 3u);
    for (const Ref<AudioSource>& s : controller->sounds) EXPECT_EQ(s->enabled(), c.effectsOn) << s->gameObject().name;
    for (const Ref<AudioSource>& s : controller->musics) EXPECT_EQ(s->enabled(), c.musicOn) << s->gameObject().name;
    EXPECT_EQ(light->shadows, c.shadows);
  }
}

TEST_F(SoundControllerTest, EachSoundEventStartsItsOwnSourceFromTheBeginning) {
  Launch();
  EXPECT_TRUE(Playing().empty()) << "nothing sounds before it is asked to";
  struct Case {
    const char* event;
    std::function<void(SoundDelegate&)> raise;
    const char* source;
  } cases[] = {
      {"GamePlayNormalSound", [](SoundDelegate& h) { h.GamePlayNormalSound.Raise(true); }, "GamePlayNormal"},
      {"GamePlayPoliceChaseSound", [](SoundDelegate& h) { h.GamePlayPoliceChaseSound.Raise(true); }, "PoliceChase"},
      {"GamePlayCriminalChaseSound", [](SoundDelegate& h) { h.GamePlayCriminalChaseSound.Raise(true); }, "CriminalChase"},
      {"LevelSuccessSound", [](SoundDelegate& h) { h.LevelSuccessSound.Raise(true); }, "LevelComplete"},
      {"LevelFailSound", [](SoundDelegate& h) { h.LevelFailSound.Raise(true); }, "LevelFail"},
      {"ButtonClickSound", [](SoundDelegate& h) { h.ButtonClickSound.Raise(); }, "ButtonClick"},
      {"CheckPoitSound", [](SoundDelegate& h) { h.CheckPoitSound.Raise(); }, "Checkpoint"},
      {"coincollectedsound", [](SoundDelegate& h) { h.coincollectedsound.Raise(); }, "Coin"},
      {"InHurrySound", [](SoundDelegate& h) { h.InHurrySound.Raise(); }, "InHurry"},
      {"CatchCarSound", [](SoundDelegate& h) { h.CatchCarSound.Raise(); }, "CatchCar"},
      {"KeepQuiteSound", [](SoundDelegate& h) { h.KeepQuiteSound.Raise(); }, "KeepQuite"},
      {"GoGoSound", [](SoundDelegate& h) { h.GoGoSound.Raise(); }, "GoGoGo"},
      {"CountDownSound(false)", [](SoundDelegate& h) { h.CountDownSound.Raise(false); }, "CountdownBeep"},
      {"CountDownSound(true)", [](SoundDelegate& h) { h.CountDownSound.Raise(true); }, "CountdownGo"},
      {"PayoutSound", [](SoundDelegate& h) { h.PayoutSound.Raise(); }, "Payout"},
      // What play reports on the other hubs is heard as well.
      {"VehicleDelegates.CarHit", [this](SoundDelegate&) { vehicles->CarHit.Raise(); }, "Crash"},
      {"LevelDelegates.CustomerInTaxi", [this](SoundDelegate&) { level->CustomerInTaxi.Raise(); }, "PickUp"},
      {"LevelDelegates.ReachedDestination", [this](SoundDelegate&) { level->ReachedDestination.Raise(); }, "DropOff"},
      {"OhYeaSound", [](SoundDelegate& h) { h.OhYeaSound.Raise(); }, "OhYea"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Silences what the previous row started, so that the list after the event can hold this row's
    // source alone.
    StopAll();
    c.raise(*hub);
    EXPECT_EQ(Playing(), std::vector<std::string>{c.source});
    // Lets playback move on before the second event. A position of zero afterwards then shows a
    // restart, and the higher serial shows a new play rather than the old one continuing.
    Engine::RunFrames(3);
    const uint64_t serial = Source(c.source).playSerial();
    c.raise(*hub);
    EXPECT_GT(Source(c.source).playSerial(), serial) << "a second event plays it again";
    EXPECT_FLOAT_EQ(Source(c.source).time(), 0.0f);
  }
  // OhYea is still playing from the table's last row, so the check shows that these two events
  // neither start a source nor stop one. A row added after it would change the name expected here.
  hub->StopBikeSounds.Raise();
  hub->StartBikeSounds.Raise();
  EXPECT_EQ(Playing(), std::vector<std::string>{"OhYea"}) << "the vehicle's engine events are not the controller's";
}

TEST_F(SoundControllerTest, FalseStopsTheTrackAndLeavesAStoppedOneAsItIs) {
  Launch();
  struct Case {
    const char* source;
    std::function<void(SoundDelegate&, bool)> raise;
  } cases[] = {
      {"GamePlayNormal", [](SoundDelegate& h, bool f) { h.GamePlayNormalSound.Raise(f); }},
      {"PoliceChase", [](SoundDelegate& h, bool f) { h.GamePlayPoliceChaseSound.Raise(f); }},
      {"CriminalChase", [](SoundDelegate& h, bool f) { h.GamePlayCriminalChaseSound.Raise(f); }},
      {"LevelComplete", [](SoundDelegate& h, bool f) { h.LevelSuccessSound.Raise(f); }},
      {"LevelFail", [](SoundDelegate& h, bool f) { h.LevelFailSound.Raise(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The first false reaches a track that is not playing, the last one a track that is. Between
    // them, true proves that the track could play at all.
    c.raise(*hub, false);
    EXPECT_FALSE(Source(c.source).isPlaying());
    c.raise(*hub, true);
    EXPECT_TRUE(Source(c.source).isPlaying());
    c.raise(*hub, false);
    EXPECT_FALSE(Source(c.source).isPlaying());
  }
}

TEST_F(SoundControllerTest, EventsForMutedSourcesPlayNothing) {
  PlayerPrefs::SetInt(PrefKeys::kSound, 1);
  Launch();
  hub->coincollectedsound.Raise();
  hub->CheckPoitSound.Raise();
  hub->GamePlayNormalSound.Raise(true);
  EXPECT_EQ(Playing(), std::vector<std::string>{"GamePlayNormal"}) << "music is a setting of its own";

  // Sound is set back to 0 explicitly because the 1 stored above is still there. The new values
  // count only from the next Launch, whose new controller also leaves the music started earlier
  // out of Playing.
  PlayerPrefs::SetInt(PrefKeys::kSound, 0);
  PlayerPrefs::SetInt(PrefKeys::kMusic, 1);
  Launch();
  hub->GamePlayNormalSound.Raise(true);
  hub->coincollectedsound.Raise();
  EXPECT_EQ(Playing(), std::vector<std::string>{"Coin"});
}

TEST_F(SoundControllerTest, TheDirectOperationsPlayTheSameSources) {
  Launch();
  // This call is expected to sound ButtonClick; the source named Checkpoint answers to the hub's
  // CheckPoitSound event instead.
  controller->checkpoint();
  EXPECT_EQ(Playing(), std::vector<std::string>{"ButtonClick"});
}

}  // namespace
