// The settings popup: "Sound" and "Music" hold 1 for muted, the graphics step picks the engine's
// quality level 0, 2 or 5. Runs the real prefab with a few sources of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/pref_keys.h"
#include "menu/setting_popup.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

using namespace ql;

namespace {

// Launch may run more than once in a test. Stored preferences survive it, while popup, effect and
// music are set to newly made objects, so none of the three can be used before the first Launch.
class SettingPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    // Cleared here as well as in TearDown, so a test neither inherits stored choices nor leaves
    // its own behind.
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }

  // A new launch with the popup active from the scene's load, as the front end places it.
  void Launch() {
    // Emptied before the engine starts, so Log::Contains also sees what the popup reports while it
    // wakes in this launch, and nothing older.
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
    Ref<GameObject> holder = CreateGameObject("Holder");
    // The holder stays inactive while its children are built, so the popup wakes only once sounds
    // and musics are filled. Were it active already, the popup would apply the stored choices to
    // empty lists.
    holder->SetActive(false);
    effect = CreateGameObject("Effect", holder.get())->AddComponent<AudioSource>();
    music = CreateGameObject("Music", holder.get())->AddComponent<AudioSource>();
    popup = Instantiate(*LoadPrefab("settings_popup"), holder.get())->GetComponent<SettingPopup>();
    popup->sounds = {effect};
    popup->musics = {music};
    holder->SetActive(true);
    Engine::RunFrames(1);
    Part("Screen").SetActive(true);  // the main menu opens it
  }

  // Walks down from the popup's own object one name at a time. For "Screen/Window" it looks up
  // "Screen" (pos 0, end 6), then "Window" (pos 7, end 13), and pos 14 ends the loop. A missing
  // child ends it early with cur null.
  GameObject& Part(const std::string& path) const {
    GameObject* cur = &popup->gameObject();
    size_t pos = 0;
    while (cur && pos <= path.size()) {
      size_t end = path.find('/', pos);
      if (end == std::string::npos) end = path.size();
      cur = cur->FindChild(path.substr(pos, end - pos)).get();
      pos = end + 1;
    }
    // Fails the test with the path in the message instead of returning a reference to nothing.
    if (!cur) throw std::runtime_error("no popup part " + path);
    return *cur;
  }
  // Reads the part's own flag only, so a part counts as shown even if one of its parents is
  // inactive.
  bool Shown(const std::string& path) const { return Part(path).activeSelf(); }
  // The path starts below "Screen/Window/". A failed assertion leaves only this helper, and the
  // calling test carries on.
  void Click(const std::string& path) { ASSERT_TRUE(Part("Screen/Window/" + path).GetComponent<Button>()->Click()) << path; }
  // One digit for each step in the order Low, Medium, High, so "010" means that Medium alone is
  // selected. Two markers lit at once would show up as two ones.
  std::string Markers() const {
    std::string s;
    for (const char* step : {"Low", "Medium", "High"}) s += Shown(std::string("Screen/Window/GraphicsRow/") + step + "/Selected") ? "1" : "0";
    return s;
  }

  Ref<SettingPopup> popup;
  Ref<AudioSource> effect;
  Ref<AudioSource> music;
};

const std::string kSoundRow = "Screen/Window/SoundRow/";
const std::string kMusicRow = "Screen/Window/MusicRow/";

TEST_F(SettingPopupTest, StoredChoicesAreShownAndAppliedWhenThePopupFirstWakes) {
  struct Case {
    // An empty optional leaves the key unwritten, which is not the same as storing 0. The step is
    // an index: 0, 1 and 2 give quality levels 0, 2 and 5.
    std::optional<int> sound, music, step;
    bool effectsOn, musicOn;
    std::string markers;
    int quality;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, true, "100", 0},  // fresh install
      {1, 0, 2, false, true, "001", 5},
      {0, 1, 1, true, false, "010", 2},
      {1, 1, 0, false, false, "100", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Sound " << c.sound.value_or(-1) << " Music " << c.music.value_or(-1)
                                    << " step " << c.step.value_or(-1));
    PlayerPrefs::DeleteAll();
    if (c.sound) PlayerPrefs::SetInt(PrefKeys::kSound, *c.sound);
    if (c.music) PlayerPrefs::SetInt(PrefKeys::kMusic, *c.music);
    // The graphics step is kept under kSoundVolume, whatever that name suggests. SoundSet likewise
    // takes a graphics step.
    if (c.step) PlayerPrefs::SetInt(PrefKeys::kSoundVolume, *c.step);
    Launch();
    EXPECT_EQ(Shown(kSoundRow + "SoundOn"), c.effectsOn);
    EXPECT_EQ(Shown(kSoundRow + "SoundOff"), !c.effectsOn);
    EXPECT_EQ(effect->enabled(), c.effectsOn);
    EXPECT_EQ(Shown(kMusicRow + "MusicOn"), c.musicOn);
    EXPECT_EQ(Shown(kMusicRow + "MusicOff"), !c.musicOn);
    EXPECT_EQ(music->enabled(), c.musicOn);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(Device::qualityLevel(), c.quality);
  }
}

TEST_F(SettingPopupTest, TheButtonsShownWhileSoundPlaysStoreOneAndSilenceTheirSources) {
  Launch();
  // The steps share one popup and build on each other. After the second both kinds are silent, and
  // the third brings back the effects alone, which shows that neither button touches the other's
  // sources.
  struct Step {
    std::string button;
    const char* key;
    int stored;
    bool effectsOn, musicOn;
    std::string shownAfter, hiddenAfter;
  } steps[] = {
      {kSoundRow + "SoundOn", PrefKeys::kSound, 1, false, true, kSoundRow + "SoundOff", kSoundRow + "SoundOn"},
      {kMusicRow + "MusicOn", PrefKeys::kMusic, 1, false, false, kMusicRow + "MusicOff", kMusicRow + "MusicOn"},
      {kSoundRow + "SoundOff", PrefKeys::kSound, 0, true, false, kSoundRow + "SoundOn", kSoundRow + "SoundOff"},
      {kMusicRow + "MusicOff", PrefKeys::kMusic, 0, true, true, kMusicRow + "MusicOn", kMusicRow + "MusicOff"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    // The table holds full paths for Shown, but Click adds "Screen/Window/" itself, so that prefix
    // is cut off here.
    Click(s.button.substr(std::string("Screen/Window/").size()));
    // The default of -1 tells a key that was never written from a stored 0.
    EXPECT_EQ(PlayerPrefs::GetInt(s.key, -1), s.stored);
    EXPECT_EQ(effect->enabled(), s.effectsOn);
    EXPECT_EQ(music->enabled(), s.musicOn);
    EXPECT_TRUE(Shown(s.shownAfter));
    EXPECT_FALSE(Shown(s.hiddenAfter));
  }
}

TEST_F(SettingPopupTest, MutedEffectsStayMutedOnTheNextLaunch) {
  Launch();
  Click("SoundRow/SoundOn");
  // Preferences are not cleared in between, so this acts as a restart. From here on effect is the
  // new launch's source, not the one that was muted by the click.
  Launch();
  EXPECT_TRUE(Shown(kSoundRow + "SoundOff"));
  EXPECT_FALSE(Shown(kSoundRow + "SoundOn"));
  EXPECT_FALSE(effect->enabled());
  // A muted source is disabled, and asking it to play must not start it.
  effect->Play();
  EXPECT_FALSE(effect->isPlaying());
}

TEST_F(SettingPopupTest, EachGraphicsStepSelectsItsMarkerStoresTheStepAndSetsItsQualityLevel) {
  Launch();
  struct Case {
    const char* button;
    int step;
    std::string markers;
    int quality;
  } cases[] = {{"High", 2, "001", 5}, {"Medium", 1, "010", 2}, {"Low", 0, "100", 0}};
  // High comes first because a popup with nothing stored already shows "100" at level 0. In this
  // order each click has to change something.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Click(std::string("GraphicsRow/") + c.button);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kSoundVolume, -1), c.step);
    EXPECT_EQ(Device::qualityLevel(), c.quality);
  }
}

TEST_F(SettingPopupTest, StepsOutsideTheThreeAreRefusedOrBroughtIntoRange) {
  // A stored 7 is brought down to the top step, 2, which gives markers "001" and level 5, and the
  // log names the key.
  PlayerPrefs::SetInt(PrefKeys::kSoundVolume, 7);
  Launch();
  EXPECT_TRUE(Log::Contains("SoundVolume"));
  EXPECT_EQ(Markers(), "001");
  EXPECT_EQ(Device::qualityLevel(), 5);

  Log::Clear();
  // A step passed in directly is refused, not clamped as a stored one is. The 7 that is still
  // stored also shows that the launch corrected only the value it used and did not write 2 back.
  popup->SoundSet(3);
  EXPECT_TRUE(Log::Contains("SoundSet(3)"));
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kSoundVolume, -1), 7) << "nothing is stored";
  EXPECT_EQ(Markers(), "001");
  EXPECT_EQ(Device::qualityLevel(), 5);
  EXPECT_FALSE(SettingPopup::ApplyQualityStep(-1));
}

}  // namespace
