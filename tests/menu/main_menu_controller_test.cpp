// The main menu: first-run defaults, the coin label, the return to a level grid, its buttons.
#include "menu/main_menu_controller.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "core/game_constants.h"
#include "menu_fixture.h"
#include "platform/ads.h"
#include "platform/device.h"

using namespace ql;
using menutest::MenuTest;

namespace {

// Keeps what the store held after each commit; commits arrive on the store's own thread.
struct Commits {
  // Commit writes on the store's thread while the test reads on its own, so both sides hold this
  // mutex when they touch `rows` or `after`.
  std::mutex mutex;
  std::map<std::string, PrefValue> rows;
  std::vector<std::map<std::string, PrefValue>> after;
};

// Loads nothing, so the game starts as on a first launch, and applies each batch to an in-memory
// copy. The test shares ownership of the Commits, so the snapshots stay readable even if the store
// is destroyed.
class RecordingStore final : public PrefsStore {
 public:
  explicit RecordingStore(std::shared_ptr<Commits> c) : c_(std::move(c)) {}
  std::vector<PrefEntry> LoadAll() override { return {}; }
  bool Commit(const PrefsBatch& batch, std::string&) override {
    std::lock_guard lock(c_->mutex);
    // The clear goes first because a batch can carry both a clear and new values; the other order
    // would lose the values. A change without a value is a deletion.
    if (batch.clearAll) c_->rows.clear();
    for (const PrefChange& ch : batch.changes) {
      if (ch.value) c_->rows.insert_or_assign(ch.key, *ch.value);
      else c_->rows.erase(ch.key);
    }
    // A full copy per commit lets the test tell which keys arrived together.
    c_->after.push_back(c_->rows);
    return true;
  }
  bool Checkpoint(std::string&) override { return true; }
  void Close() override {}

 private:
  std::shared_ptr<Commits> c_;
};

const char* const kMainMenu = "/Canvas/MainMenu";
const char* const kModeScreen = "/Canvas/ModeScreen";
const char* const kGrids[] = {"/Canvas/CityLevels",     "/Canvas/StuntLevels",      "/Canvas/TaxiLevels",
                              "/Canvas/SurvivalLevels", "/Canvas/TimeAttackLevels", "/Canvas/LoopCountLevels"};

}  // namespace

TEST_F(MenuTest, FirstRunDefaultsAreTheEighteenKeysInTheirOrder) {
  std::vector<std::pair<std::string, int>> order;
  // The comparison covers order as well as content, so moving a row in kFirstRunDefaults fails
  // here just as a changed value does.
  for (const auto& d : MainMenuController::kFirstRunDefaults) order.emplace_back(d.key, d.value);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{
                       {"CurrentTaxi", 1}, {"Taxi1Unlocked", 1}, {"Taxi2Unlocked", 0}, {"Taxi3Unlocked", 0},
                       {"Taxi4Unlocked", 0}, {"Taxi1Strength", 5}, {"Taxi2Strength", 7}, {"Taxi3Strength", 10},
                       {"Taxi4Strength", 12}, {"MyCoins", 100}, {"IsFirstTimeUser", 1}, {"CurrentLevel", 1},
                       {"CurrentLevel_Challenge", 1}, {"LevelUnlocked", 1}, {"TaxiUnlocked", 1},
                       {"TimeattackUnlocked", 1}, {"LoopcountUnlocked", 1}, {"LevelUnlocked_Challenge", 1}}));
}

TEST_F(MenuTest, FirstLaunchCommitsEveryDefaultInOneTransactionAndShowsOneHundredCoins) {
  auto commits = std::make_shared<Commits>();
  // The store must be in place before the menu loads. OpenMenu is used rather than the
  // returning-player helper, which would write the defaults itself.
  prefs::Install(std::make_unique<RecordingStore>(commits));
  OpenMenu();
  RunSeconds(0.5);
  prefs::Flush();

  std::lock_guard lock(commits->mutex);
  // Finds the first snapshot that holds the first-run flag. All eighteen keys must be in it and
  // none in an earlier one, which together prove that a single commit brought them. Otherwise an
  // interruption between commits could leave the flag set with defaults missing.
  auto first = std::find_if(commits->after.begin(), commits->after.end(),
                            [](const auto& rows) { return rows.count(PrefKeys::kIsFirstTimeUser) > 0; });
  ASSERT_NE(first, commits->after.end()) << "the defaults never reached the store";
  for (const auto& d : MainMenuController::kFirstRunDefaults) {
    ASSERT_TRUE(first->count(d.key)) << d.key << " was committed apart from the others";
    EXPECT_EQ(std::get<int32_t>(first->at(d.key)), d.value) << d.key;
  }
  for (auto earlier = commits->after.begin(); earlier != first; ++earlier)
    for (const auto& d : MainMenuController::kFirstRunDefaults) EXPECT_FALSE(earlier->count(d.key)) << d.key;
  EXPECT_FALSE(first->count("Taxi5Unlocked") || first->count("Taxi5Strength") || first->count("CurrentLevel_Taxi"));
  EXPECT_EQ(TextOf("/Canvas/MainMenu/Coins/Balance"), "100");
  EXPECT_TRUE(Shown(kMainMenu));
  EXPECT_FALSE(Shown(kModeScreen));
  prefs::Uninstall();
}

TEST_F(MenuTest, LaterLaunchesRewriteNothing) {
  // The flag alone marks a later launch. CurrentTaxi is left absent and the other values differ
  // from their defaults (2500 against 100, 6 against 1), so a rewrite would show either way. The
  // returning-player helper would fill CurrentTaxi in and spoil the check.
  PlayerPrefs::SetInt(PrefKeys::kIsFirstTimeUser, 1);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 2500);
  PlayerPrefs::SetInt("Taxi2Unlocked", 1);
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, 6);
  OpenMenu();
  EXPECT_FALSE(PlayerPrefs::HasKey(PrefKeys::kCurrentTaxi)) << "no default is written again";
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 2500);
  EXPECT_EQ(Pref("Taxi2Unlocked"), 1);
  EXPECT_EQ(Pref(PrefKeys::kLevelUnlocked), 6);
  EXPECT_EQ(TextOf("/Canvas/MainMenu/Coins/Balance"), "2500");
}

TEST_F(MenuTest, TheFlagOfACompletedLevelOpensThatModesGridOnceAndIsCleared) {
  for (int mode = 0; mode < kGameModeCount; ++mode) {
    SCOPED_TRACE(ModeInfo(static_cast<GameMode>(mode)).name);
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, mode);
    // Set before the menu loads, because the menu's start-up is what acts on the flag and clears
    // it.
    Ads().levelvalue = 1;
    OpenMenuAsReturningPlayer();
    for (int other = 0; other < kGameModeCount; ++other) EXPECT_EQ(Shown(kGrids[other]), other == mode) << other;
    EXPECT_FALSE(Shown(kMainMenu));
    EXPECT_FALSE(Shown(kModeScreen));
    EXPECT_EQ(Ads().levelvalue, 0);
    // Back out to the showroom and the main menu: Play opens the mode screen, not the grid again.
    ASSERT_TRUE(Press(std::string(kGrids[mode]) + "/BackButton"));
    ASSERT_TRUE(Press("/Canvas/Showroom/BackButton"));
    ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
    EXPECT_TRUE(Shown(kModeScreen));
    EXPECT_FALSE(Shown(kGrids[mode]));
  }
}

TEST_F(MenuTest, TheModeScreenConsumesTheFlagWhenTheMenuHasNot) {
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 2);
  OpenMenuAsReturningPlayer();
  // Raised only after the menu's start-up has run, so the flag is still there when Play is
  // pressed; the Taxi grid then opens in place of the mode screen.
  Ads().levelvalue = 1;
  ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
  EXPECT_TRUE(Shown(kGrids[2]));
  EXPECT_FALSE(Shown(kModeScreen));
  EXPECT_EQ(Ads().levelvalue, 0);
}

TEST_F(MenuTest, AfterACityNextLevelTheGridAndTheModeScreenBothOpen) {
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 0);
  Ads().levelvalue = 1;
  GameConstants::isNext = true;
  OpenMenuAsReturningPlayer();
  EXPECT_TRUE(Shown(kGrids[0]));
  EXPECT_TRUE(Shown(kModeScreen));
  EXPECT_FALSE(Shown(kMainMenu));
  // No button was pressed here, yet the start-up sends the event of the Play button.
  EXPECT_EQ(EventNames(), std::vector<std::string>{"Play_Button_Clicked"});
  // isNext stays set for the run: the next visit of the menu goes to the mode screen at once.
  OpenMenu();
  EXPECT_TRUE(Shown(kModeScreen));
  EXPECT_FALSE(Shown(kGrids[0]));
}

// The fixture's settings have no developer page: that button opens nothing and says so.
TEST_F(MenuTest, PageButtonsOpenTheAddressesOfTheSettings) {
  OpenMenuAsReturningPlayer();
  for (const char* b : {"RateButton", "PolicyButton", "SocialButton", "VideoButton", "MoreGamesButton"})
    ASSERT_TRUE(Press(std::string(kMainMenu) + "/" + b)) << b;
  EXPECT_EQ(Device::openedUrls(),
            (std::vector<std::string>{"https://store.example.com/quadline", "https://quadline.example.com/privacy",
                                      "https://social.example.com/quadline", "https://video.example.com/@quadline"}));
  EXPECT_TRUE(Log::Contains("no developer page address"));
  // Five presses give four addresses and three events: the social and video buttons send none,
  // while More Games sends its event even with no page to open.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"Rate_Button_Clicked", "Privacy_Policy_Button_Clicked",
                                                    "More_Games_Button_Clicked"}));
  EXPECT_TRUE(Shown(kMainMenu)) << "the menu stays where it was";
}

TEST_F(MenuTest, TheBackKeyOnlyLatchesForTwoSecondsOfGameTime) {
  OpenMenuAsReturningPlayer();
  auto& menu = Get<MainMenuController>(kMainMenu);
  Device::PressBackKey();
  Engine::RunFrames(1);
  EXPECT_TRUE(menu.once);
  // With the frame before it this makes 115 frames, just short of the 120 in two seconds; the next
  // 12 frames pass that mark.
  RunSeconds(1.9);
  EXPECT_TRUE(menu.once);
  RunSeconds(0.2);
  EXPECT_FALSE(menu.once);
  EXPECT_TRUE(Shown(kMainMenu));
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
}

TEST_F(MenuTest, ARewardedVideoRaisesTheShownBalanceAndALeftMenuIsLeftAlone) {
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 40);
  OpenMenuAsReturningPlayer();
  ads::Local().SetRewardedReady(true);
  ads::Local().SetAdvertSeconds(0.5);
  ASSERT_TRUE(Press("/Canvas/MainMenu/FreeCoinsButton"));
  RunSeconds(1.0);
  // A video pays 150 coins: 40 becomes 190 here, and 190 becomes 340 in the second part. The
  // one-second run outlasts the half-second advert.
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 190);
  EXPECT_EQ(TextOf("/Canvas/MainMenu/Coins/Balance"), "190");

  SceneManager::LoadScene("taxi");
  Engine::RunFrames(2);
  // mmh must read as empty once the menu's scene is gone; the reward below is then paid with no
  // label to update.
  ASSERT_FALSE(MainMenuController::mmh);
  ads::Local().SetRewardedReady(true);
  AdsController::Instance->Show_R();
  RunSeconds(1.0);
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 340) << "paid with no menu to show it";
}

TEST_F(MenuTest, AScreenLeftWithoutItsRequiredReferencesSaysWhichOnes) {
  AllowErrors();
  OpenMenuAsReturningPlayer();
  Ref<GameObject> bare = CreateGameObject("BareMenu");
  bare->AddComponent<MainMenuController>();
  // The messages are checked before another frame runs, so the references have to be examined as
  // the component is added.
  EXPECT_TRUE(Log::Contains("MainMenuController on /BareMenu: the scene sets no 'ModeSelectionCanvas'"));
  EXPECT_TRUE(Log::Contains("the scene sets no 'mmmyCoinsTxt'"));
  Engine::RunFrames(1);  // and its start-up goes on without them
  // The newest menu takes over mmh from the one loaded with the scene.
  EXPECT_EQ(MainMenuController::mmh.get(), bare->GetComponent<MainMenuController>().get());
}
