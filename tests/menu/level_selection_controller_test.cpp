// The level grids: the unlock reveal, the scroll, starting a level, the Survival roads and the
// watch-video path.
#include "menu/level_selection_controller.h"

#include <optional>

#include "menu_fixture.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/time.h"

using namespace ql;
using menutest::LevelButton;
using menutest::LockOf;
using menutest::MenuTest;

namespace {

// Indexed by the stored mode number, so the order must stay that of the mode values: 2 is the taxi
// grid, 3 the Survival roads.
const char* const kScreens[] = {"CityLevels",     "StuntLevels",      "TaxiLevels",
                                "SurvivalLevels", "TimeAttackLevels", "LoopCountLevels"};

std::string Screen(int mode) { return std::string("/Canvas/") + kScreens[mode]; }

}  // namespace

class LevelGridTest : public MenuTest {
 protected:
  // Opens `mode`'s grid as the showroom's select action does.
  void OpenGrid(int mode) {
    // Stored before the menu opens. The returning player's defaults fill in only missing keys, so
    // this value and the unlock counts set by a test survive.
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, mode);
    OpenMenuAsReturningPlayer();
    At(Screen(mode)).SetActive(true);
  }
  static int LocksShown(int mode, int buttons) {
    int n = 0;
    // Looks at each lock's own flag, so the count is right even while the grid's screen is closed.
    for (int level = 1; level <= buttons; ++level) n += ActiveSelf(LockOf(kScreens[mode], level)) ? 1 : 0;
    return n;
  }
  static float ContentX(int mode) { return At(Screen(mode) + "/ScrollView/Content").transform().localPosition().x; }
  static int InterstitialRequests() { return ads::Local().counters().interstitialLoadRequests; }
};

TEST_F(LevelGridTest, UnlockedLevelsLoseTheirLocksHalfARealSecondApartFromLevelOne) {
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, 4);
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 0);
  OpenMenuAsReturningPlayer();
  // Set after the menu has opened, so that it is the grid's opening that has to restore the scale.
  Time::SetTimeScale(0.0f);  // as a gameplay pause may leave it
  At(Screen(0)).SetActive(true);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "opening the grid undoes the pause";
  Time::SetTimeScale(0.001f);  // and the reveal does not depend on game time
  EXPECT_TRUE(Get<Animation>(LockOf("CityLevels", 1)).enabled());
  EXPECT_FALSE(Get<Animation>(LockOf("CityLevels", 2)).enabled());
  // Each step is 27 frames and then 3 more, 30 in all or half a second. The lock must still be
  // there after the first part and gone after the second, which pins the moment down to within
  // three frames.
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    RunSeconds(0.45);
    EXPECT_TRUE(ActiveSelf(LockOf("CityLevels", step)));
    RunSeconds(0.05);
    EXPECT_FALSE(ActiveSelf(LockOf("CityLevels", step)));
    if (step < 4) {
      EXPECT_TRUE(Get<Animation>(LockOf("CityLevels", step + 1)).enabled());
    }
  }
  RunSeconds(2.0);
  EXPECT_EQ(LocksShown(0, 10), 6) << "levels 5 to 10 stay locked";
  EXPECT_FALSE(Get<Animation>(LockOf("CityLevels", 5)).enabled());
  // The time scale is global, so it is put back for whatever runs next.
  Time::SetTimeScale(1.0f);
}

TEST_F(LevelGridTest, TheRevealStopsAtTheEndOfTheGridWhateverTheStoredCount) {
  // The grid has five levels, so its reveal takes 2.5 seconds. The 4 seconds below leave time for
  // it to run past the end, and the fixture fails the test if that logs an error.
  PlayerPrefs::SetInt(PrefKeys::kTimeattackUnlocked, 99);
  OpenGrid(4);
  RunSeconds(4.0);
  EXPECT_EQ(LocksShown(4, 5), 0);
}

TEST_F(LevelGridTest, ClosingTheScreenEndsTheRevealAndTheNextOpeningStartsAgain) {
  PlayerPrefs::SetInt(PrefKeys::kTaxiUnlocked, 3);
  OpenGrid(2);
  // The first lock goes at 0.5 seconds and the second would at 1.0, so the screen closes between
  // the two.
  RunSeconds(0.6);
  At(Screen(2)).SetActive(false);
  RunSeconds(2.0);
  EXPECT_EQ(LocksShown(2, 10), 9) << "only level 1 opened before the screen closed";
  At(Screen(2)).SetActive(true);
  // Three unlocked levels take 1.5 seconds from a new start, which leaves 10 - 3 = 7 locks.
  RunSeconds(1.6);
  EXPECT_EQ(LocksShown(2, 10), 7);
}

TEST_F(LevelGridTest, TheGridScrollsNineHundredUnitsPerUnlockedLevelOfItsOwnMode) {
  // The move is -900 * (unlocked - 1), as level 1 needs no scrolling: 4 levels give -2700. The
  // counts of the other modes differ in most rows, so reading the wrong key would show up as a
  // wrong distance.
  const struct {
    int mode;
    std::optional<int> cityUnlocked, challengeUnlocked, taxiUnlocked;
    float moved;
  } cases[] = {
      {0, std::nullopt, std::nullopt, std::nullopt, 0.0f},
      {0, 4, std::nullopt, std::nullopt, -2700.0f},
      {2, 7, 1, 3, -1800.0f},
      {1, 9, 3, 9, -1800.0f},
      {3, 1, 4, 1, 0.0f},  // Survival shows its roads and does not scroll
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    PlayerPrefs::DeleteAll();
    if (c.cityUnlocked) PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, *c.cityUnlocked);
    if (c.challengeUnlocked) PlayerPrefs::SetInt(PrefKeys::kLevelUnlockedChallenge, *c.challengeUnlocked);
    if (c.taxiUnlocked) PlayerPrefs::SetInt(PrefKeys::kTaxiUnlocked, *c.taxiUnlocked);
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, c.mode);
    OpenMenuAsReturningPlayer();
    // Measured before the screen opens, because the scroll happens as part of the opening.
    const float before = ContentX(c.mode);
    At(Screen(c.mode)).SetActive(true);
    EXPECT_FLOAT_EQ(ContentX(c.mode) - before, c.moved);
  }
}

TEST_F(LevelGridTest, EachOpeningScrollsFromWhereTheContentStandsThen) {
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, 2);
  OpenGrid(0);
  GameObject& content = At(Screen(0) + "/ScrollView/Content");
  content.transform().SetLocalPosition({-300.0f, 12.0f, 0.0f});  // the player dragged the grid
  At(Screen(0)).SetActive(false);
  At(Screen(0)).SetActive(true);
  EXPECT_FLOAT_EQ(Get<LevelSelectionController>(Screen(0)).ScrolViewInitPosX, -300.0f);
  // The scroll starts from the dragged position: -300 - 900 for the second level. The vertical
  // offset of 12 is set back to 0.
  EXPECT_EQ(content.transform().localPosition(), glm::vec3(-1200.0f, 0.0f, 0.0f));
}

TEST_F(LevelGridTest, OnlyUnlockedLevelsStartAndEveryPressAsksForAnAdvert) {
  const struct {
    int mode;
    const char* unlockedKey;
    int unlocked;
    int level;
    bool starts;
  } cases[] = {
      {0, PrefKeys::kLevelUnlocked, 1, 1, true},
      {0, PrefKeys::kLevelUnlocked, 1, 2, false},
      {0, PrefKeys::kLevelUnlocked, 6, 6, true},
      {1, PrefKeys::kLevelUnlockedChallenge, 2, 3, false},
      {2, PrefKeys::kTaxiUnlocked, 10, 10, true},
      {3, PrefKeys::kLevelUnlockedChallenge, 2, 2, true},  // Survival follows the Stunt count
      {3, PrefKeys::kLevelUnlockedChallenge, 2, 3, false},
      {4, PrefKeys::kTimeattackUnlocked, 3, 3, true},
      {5, PrefKeys::kLoopcountUnlocked, 4, 5, false},
  };
  for (const auto& c : cases) {
    const GameModeInfo& info = ModeInfo(static_cast<GameMode>(c.mode));
    SCOPED_TRACE(testing::Message() << info.name << " level " << c.level << " of " << c.unlocked);
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(c.unlockedKey, c.unlocked);
    OpenGrid(c.mode);
    // Both values are taken after the grid has opened, so that the comparison covers the press
    // alone.
    const int requests = InterstitialRequests();
    const int currentBefore = Pref(info.currentLevelKey);
    ASSERT_TRUE(Press(LevelButton(kScreens[c.mode], c.level))) << "locked buttons take presses too";
    EXPECT_EQ(InterstitialRequests(), requests + 1);
    EXPECT_EQ(Shown("/Canvas/LoadingScreen"), c.starts);
    // A refused press leaves the stored level as it was, while the controller still remembers
    // which level was pressed; the watch-video path builds on that.
    EXPECT_EQ(Pref(info.currentLevelKey), c.starts ? c.level : currentBefore);
    EXPECT_EQ(Get<LevelSelectionController>(Screen(c.mode)).currentLevelSelected, c.level);
    // Enough frames for a background load to finish, so that for a locked level the menu still
    // being active means that no load was started.
    Engine::RunFrames(SceneManager::kBackgroundLoadFrames + 2);
    EXPECT_EQ(SceneManager::activeSceneName(), c.starts ? info.scene : "MainMenu");
  }
}

TEST_F(LevelGridTest, TheLoadingScreenFollowsTheBackgroundLoad) {
  OpenGrid(2);
  // The bar is fetched while the menu is loaded, and the test stops before the load ends, as the
  // menu's objects go with their scene.
  auto& bar = Get<Image>("/Canvas/LoadingScreen/Bar/Fill");
  ASSERT_TRUE(Press(LevelButton("TaxiLevels", 1)));
  Engine::RunFrames(1);
  const float early = bar.fillAmount();
  Engine::RunFrames(1);
  EXPECT_GT(bar.fillAmount(), early);
  EXPECT_LT(bar.fillAmount(), 1.0f);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu") << "the menu keeps running meanwhile";
}

TEST_F(LevelGridTest, LevelNumbersBelowOneStartNothing) {
  OpenGrid(0);
  Get<LevelSelectionController>(Screen(0)).SelectButtonClicked(0);
  EXPECT_FALSE(Shown("/Canvas/LoadingScreen"));
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevel), 1) << "the first run's value stays";
  // Logged below error level: this test does not call AllowErrors, so an error line would fail it
  // at tear-down.
  EXPECT_TRUE(Log::Contains("levels count from 1"));
}

TEST_F(LevelGridTest, TheRoadsStartSurvivalLevelOneWithTheirRoadWhateverIsUnlocked) {
  for (const auto& [road, roadMode] : {std::pair{"ShortRoadButton", 1}, std::pair{"LongRoadButton", 0}}) {
    SCOPED_TRACE(road);
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(PrefKeys::kLevelUnlockedChallenge, 4);
    // Something other than 1, so that the check below proves that the road wrote the level.
    PlayerPrefs::SetInt(PrefKeys::kCurrentLevelSuvival, 3);
    OpenGrid(3);
    const int requests = InterstitialRequests();
    ASSERT_TRUE(Press(Screen(3) + "/" + road));
    EXPECT_TRUE(Shown("/Canvas/LoadingScreen"));
    EXPECT_EQ(Pref(PrefKeys::kCurrentLevelSuvival), 1);
    EXPECT_EQ(Pref(PrefKeys::kRoadMode), roadMode);
    EXPECT_EQ(InterstitialRequests(), requests) << "the roads ask for no advert";
    Engine::RunFrames(SceneManager::kBackgroundLoadFrames + 2);
    EXPECT_EQ(SceneManager::activeSceneName(), "SuvivalMode");
  }
}

TEST_F(LevelGridTest, TheWatchVideoPathWritesItsLevelThenRefusesASceneNotInTheBuild) {
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, 2);
  OpenGrid(0);
  auto& grid = Get<LevelSelectionController>(Screen(0));
  // Level 5 is locked with two levels unlocked, so the press only selects it. WatchVideo then
  // takes the selected level over into LevelNo.
  ASSERT_TRUE(Press(LevelButton("CityLevels", 5)));
  grid.WatchVideo();
  EXPECT_EQ(grid.LevelNo, 5);
  // The refused load logs an error, which the fixture would otherwise count as a failure at
  // tear-down.
  AllowErrors();
  grid.PlayWatchVedioLevel();
  EXPECT_TRUE(Log::Contains("scene 'Level1' is not in the build"));
  Engine::RunFrames(2);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevel), 5) << "the level is written before the load is tried";
  EXPECT_FALSE(Shown("/Canvas/LoadingScreen"));
  // The refused load must not block the grid: an unlocked level still starts and replaces the 5
  // written before.
  ASSERT_TRUE(Press(LevelButton("CityLevels", 2)));
  Engine::RunFrames(SceneManager::kBackgroundLoadFrames + 2);
  EXPECT_EQ(SceneManager::activeSceneName(), "GamePlay");
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevel), 2);
}

TEST_F(LevelGridTest, TheGridsBackButtonOpensTheShowroomOverIt) {
  OpenGrid(5);
  Get<LevelSelectionController>(Screen(5)).BackButtonClicked();
  EXPECT_TRUE(Shown("/Canvas/Showroom"));
  EXPECT_TRUE(Shown(Screen(5))) << "the grid itself stays; the level-back action is the one that hides it";
}
