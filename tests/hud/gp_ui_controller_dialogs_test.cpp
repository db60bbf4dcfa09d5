// The level-complete, level-failed and pause dialogs and the three ways out of a level.
#include <optional>

#include "ads/ads_controller.h"
#include "core/game_constants.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "platform/ads.h"
#include "hud_fixture.h"
#include "platform/analytics.h"
#include "platform/time.h"

using namespace ql;
using hudtest::HudTest;

namespace {

// Drives the level-end and pause dialogs through hub events, direct HUD calls and button clicks,
// then checks the stored preferences, the raised events, the analytics, the time scale and the
// visible parts of the HUD. Play sets up the mode and level a case needs; preferences outlive it,
// so tables that depend on missing keys delete them first. Reads here give -1 for a key that was
// never written, which tells it apart from a stored 0. Scene changes take effect at the end of a
// frame, so a test can check the HUD before it runs that frame.
int Pref(const char* key) { return PlayerPrefs::GetInt(key, -1); }

// The analytics events sent since the launch, as "name action=label".
std::vector<std::string> Sent() {
  std::vector<std::string> out;
  // The newest event comes last, so a test checks back() for what it has just caused, or compares
  // sizes to show that nothing was sent.
  for (const AnalyticsEvent& e : analytics::SentSinceLaunch()) {
    std::string s = e.name;
    // The parameter called value is left out before the text is read, because std::get throws if a
    // parameter holds something other than a string.
    for (const auto& [k, v] : e.params)
      if (k != "value") s += " " + k + "=" + std::get<std::string>(v);
    out.push_back(s);
  }
  return out;
}

// The new unlock is the finished level plus one, up to the mode's cap, whatever was stored before.
// City 4 with 7 unlocked gives 5, City 10 stays at 10, and TimeAttack 5 stays at 5.
TEST_F(HudTest, LevelCompleteReplacesTheUnlockWithTheLevelAfterTheOneDoneAndCapsIt) {
  struct Case {
    GameMode mode;
    int level;
    std::optional<int> unlockedBefore;
    int unlockedAfter;
  } cases[] = {
      {GameMode::City, 4, 7, 5},  // replaying an earlier level lowers it
      {GameMode::City, 10, 10, 10},
      {GameMode::City, 3, std::nullopt, 4},
      {GameMode::Stunt, 2, 4, 3},
      {GameMode::Survival, 2, 5, 3},  // shares Stunt's key
      {GameMode::Taxi, 10, 3, 10},
      {GameMode::TimeAttack, 5, 1, 5},
      {GameMode::LoopCount, 1, 5, 2},
      {GameMode::Taxi, 0, 6, 1},  // no level stored: counted as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ModeInfo(c.mode).name << " level " << c.level);
    PlayerPrefs::DeleteAll();
    // A case without a value leaves the key unwritten, which is not the same as storing 0.
    if (c.unlockedBefore) PlayerPrefs::SetInt(ModeInfo(c.mode).unlockedLevelKey, *c.unlockedBefore);
    Play(c.mode, c.level);
    GameDelegates::Instance()->ShowLevelSuccessDialog.Raise();
    EXPECT_EQ(Pref(ModeInfo(c.mode).unlockedLevelKey), c.unlockedAfter);
    // Level 0 in the table means that no current level is stored, so the read must still give -1
    // afterwards.
    EXPECT_EQ(Pref(ModeInfo(c.mode).currentLevelKey), c.level > 0 ? c.level : -1) << "the current level is untouched";
  }
}

TEST_F(HudTest, LevelCompleteStopsTheMusicAndTheClockAndKeepsPlayRunning) {
  Play(GameMode::Taxi, 2);
  // The clock is set and started first; otherwise finding it stopped at the end would prove
  // nothing.
  GameDelegates::Instance()->ShowTimer.Raise(50.0f);
  GameDelegates::Instance()->InitTimer.Raise();
  hud->gameControls->SetActive(true);
  // Starting the clock raised events too. They are cleared so that the exact list below begins
  // with the dialog.
  EventTrace::Clear();
  hud->ShowCompleteDialog();
  EXPECT_EQ(Raised(), (std::vector<std::string>{
                          "SoundDelegate.GamePlayNormalSound(false)", "SoundDelegate.GamePlayCriminalChaseSound(false)",
                          "SoundDelegate.GamePlayPoliceChaseSound(false)", "GameDelegates.StopTimerAnim",
                          "SoundDelegate.LevelSuccessSound(true)", "SoundDelegate.StopBikeSounds"}));
  EXPECT_FALSE(hud->timerStart);
  EXPECT_TRUE(Shown("LevelCompleteDialog"));
  EXPECT_FALSE(Shown("GameControls"));
  // Winning keeps the game at full speed, unlike the fail and pause dialogs, which slow it to
  // 0.001.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Sent().back(), "User_Completed_LevelNo_CurrentLevel_Taxi ShowCompleteDialog=LevelComplete");
  EXPECT_EQ(Coins(), -12345) << "Taxi earns nothing from the dialog";
}

TEST_F(HudTest, LevelCompletePaysTheModeReward) {
  Play(GameMode::Stunt, 3);
  // With the balance at zero, the coins read afterwards are the reward itself.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);
  hud->ShowCompleteDialog();
  EXPECT_EQ(Coins(), 6000);
  EXPECT_EQ(TextOf("CoinBar/Balance"), "6000");
  EXPECT_EQ(Sent().back(), "User_Completed_LevelNo_LevelUnlocked_Challenge ShowCompleteDialog=LevelComplete");

  struct Range {
    GameMode mode;
    int low, high;  // high excluded
  } ranges[] = {
      {GameMode::Survival, 4500, 8000}, {GameMode::TimeAttack, 7500, 9000}, {GameMode::LoopCount, 7500, 9000}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(ModeInfo(r.mode).name);
    Play(r.mode, 2);
    // The pay may differ from call to call, so twenty calls are tried against the range. The
    // dialog pays on each of them, which is why the balance goes back to zero every time; without
    // that, the second sum would soon pass the upper bound.
    for (int i = 0; i < 20; ++i) {
      PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);
      hud->ShowCompleteDialog();
      EXPECT_GE(Coins(), r.low);
      EXPECT_LT(Coins(), r.high);
    }
  }

  // City pays nothing from this dialog, so the zero written here must still be there at the end.
  Play(GameMode::City, 2);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);
  hud->ShowCompleteDialog();
  EXPECT_EQ(Coins(), 0);
}

TEST_F(HudTest, LevelFailFreezesPlayAndWritesNoProgress) {
  Play(GameMode::Stunt, 2);
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlockedChallenge, 4);
  hud->gameControls->SetActive(true);
  GameDelegates::Instance()->ShowLevelFailDialog.Raise();
  EXPECT_TRUE(Shown("LevelFailDialog"));
  EXPECT_FALSE(Shown("GameControls"));
  // Play is slowed to a thousandth and not to zero, so game time still creeps forward.
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
  EXPECT_EQ(TimesRaised("SoundDelegate.LevelFailSound(true)"), 1);
  EXPECT_EQ(TimesRaised("SoundDelegate.StopBikeSounds"), 1);
  EXPECT_EQ(Sent().back(), "User_Completed_LevelNo_CurrentLevel_Challenge ShowLevelFailDialog=LevelFail");
  // Finishing level 2 would have replaced this 4 with 3. A failure leaves both the unlock and the
  // current level as they were.
  EXPECT_EQ(Pref(PrefKeys::kLevelUnlockedChallenge), 4);
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevelChallenge), 2);
}

// A won level stays won: the complete dialog is left only by a scene change.
TEST_F(HudTest, AfterTheCompleteDialogNoFailureChangesAnything) {
  Play(GameMode::Taxi, 1, "taxi");
  hud->ShowCompleteDialog();
  // The number of analytics events after the win is the baseline; an equal number at the end shows
  // that no failure was sent.
  const size_t sent = Sent().size();
  GameDelegates::Instance()->ShowLevelFailDialog.Raise();
  GameDelegates::Instance()->ShowTimeOverScreen.Raise();
  GameDelegates::Instance()->ShowFuelEndedScreen.Raise();
  // A time-over banner turns into the fail dialog after a delay, so three seconds are run to catch
  // a late change as well as an immediate one.
  RunSeconds(3);
  EXPECT_TRUE(Shown("LevelCompleteDialog"));
  EXPECT_FALSE(Shown("LevelFailDialog"));
  EXPECT_FALSE(Shown("TimeOverScreen"));
  EXPECT_FALSE(Shown("FuelEndedScreen"));
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(TimesRaised("SoundDelegate.LevelFailSound(true)"), 0);
  EXPECT_EQ(Sent().size(), sent) << "no failure is reported";
}

// The first reason told wins. In the "time" row, the later "fell" changes nothing and the dialog
// says TIME IS UP. In the empty row, "fell" is the first to arrive and the empty text after it
// does not clear it, so the expected words are YOU FELL OFF THE ROAD.
TEST_F(HudTest, TheFailedDialogSaysWhyTheLevelFailed) {
  struct Case {
    const char* told;  // the first reason told; later ones do not replace it
    const char* shown;
  } cases[] = {{"time", "TIME IS UP"},         {"fuel", "OUT OF FUEL"},
               {"fell", "YOU FELL OFF THE ROAD"}, {"water", "YOU RODE INTO THE WATER"},
               {"damage", "YOUR QUAD IS WRECKED"}, {"busted", "BUSTED: TOO MANY HITS"},
               {"escaped", "THE CRIMINAL GOT AWAY"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Play(GameMode::Taxi, 1, "taxi");
    if (*c.told) hud->NoteFailReason(c.told);
    hud->NoteFailReason("fell");
    if (!*c.told) hud->NoteFailReason("");  // nothing said: the dialog gives no reason
    const std::string expected = *c.told ? c.shown : "YOU FELL OFF THE ROAD";
    GameDelegates::Instance()->ShowLevelFailDialog.Raise();
    EXPECT_EQ(hud->levelFailReasonText->text, expected);
  }
  // The reasons that come as hub events: a busted vehicle, then the countdown running out.
  Play(GameMode::Taxi, 1, "taxi");
  // The fail dialogs above slowed time to 0.001. At that speed the banner's delay would hardly
  // advance in the 2.5 seconds run below.
  hud->manageTimeScale(1.0f);  // as a restart leaves it
  LevelDelegates::Instance()->TimerOver.Raise("busted");
  hud->ShowTimeOverScreen();
  RunSeconds(2.5);
  EXPECT_TRUE(Shown("LevelFailDialog"));
  EXPECT_EQ(hud->levelFailReasonText->text, "BUSTED: TOO MANY HITS");
  // The fail type and the displayed reason are separate: the countdown sets the type to time,
  // while the text keeps the earlier busted reason.
  EXPECT_EQ(hud->levelFailType, "time") << "the banner's own kind is kept";
}

TEST_F(HudTest, TheCompleteDialogShowsWhatTheLevelPaidAsItComesIn) {
  // The level starts with 250 coins in the bank, so a text that showed the balance in place of the
  // earnings would be noticed.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 250);
  Play(GameMode::Taxi, 1, "taxi");
  hud->TaxiCalculation(200, 150, 3, 6);  // a fare before the end: 435
  EXPECT_EQ(TimesRaised("SoundDelegate.PayoutSound"), 1) << "a fare is heard";
  hud->ShowCompleteDialog();
  GameDelegates::Instance()->ManageCoinBar.Raise(100);
  // The fare of 435 and the 100 added after the dialog opened make 535, so the text follows
  // payments that arrive late.
  EXPECT_EQ(hud->levelEarningsText->text, "+535 COINS");
  hud->TaximissionOvergift();  // 435 x 6 after the dialog
  // The gift is 435 * 6 = 2610, and 535 + 2610 = 3145. The balance ends at 250 + 3145 = 3395.
  EXPECT_EQ(hud->levelEarningsText->text, "+3145 COINS");
  EXPECT_EQ(Coins(), 250 + 3145);
}

TEST_F(HudTest, APaidVideoOfferIsNotOfferedAgain) {
  Play(GameMode::Taxi, 1, "taxi");
  hud->ShowLevelFailDialog();
  EXPECT_TRUE(Shown("LevelFailDialog/Window/VideoTimeButton"));
  EXPECT_TRUE(Shown("LevelFailDialog/Window/VideoFuelButton"));
  // Taking the time reward uses up that offer alone; the fuel button must survive the next showing
  // of the dialog.
  hud->TimeVideoReward();
  hud->ShowLevelFailDialog();
  EXPECT_FALSE(Shown("LevelFailDialog/Window/VideoTimeButton")) << "paid: hidden";
  EXPECT_TRUE(Shown("LevelFailDialog/Window/VideoFuelButton"));
  hud->ShowCompleteDialog();
  hud->DoubleVideoReward();
  EXPECT_FALSE(Shown("LevelCompleteDialog/Window/VideoDoubleButton"));
  // The balance is read after the first reward has been handled, so a change from here on could
  // come just from the second request.
  const int coins = Coins();
  hud->WatchVideoForDoubleReward();  // reached some other way: no advert, no pay
  // Eight seconds leave room for an advert to run and pay, had the request started one.
  RunSeconds(8);
  EXPECT_EQ(Coins(), coins);
  EXPECT_EQ(ads::Local().counters().rewardedVideosShown, 0);
}

TEST_F(HudTest, PauseFreezesAndResumeGivesPlayBack) {
  Play(GameMode::City, 1);
  hud->gameControls->SetActive(true);
  // Opened beforehand so that the resume button can be seen to close this dialog too.
  hud->rateUsDialog->SetActive(true);
  hud->ShowPauseDialog();
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
  // The fixed step shrinks with the time scale: 0.02 * 0.001 = 0.00002.
  EXPECT_NEAR(Time::fixedDeltaTime(), 0.00002f, 1e-7f);
  EXPECT_TRUE(Shown("PauseDialog"));
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_EQ(Sent().back(), "Pause_Button_Clicked ShowPauseDialog=ButtonClick");

  ASSERT_TRUE(Part("PauseDialog/Window/ResumeButton").GetComponent<Button>()->Click());
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  EXPECT_FALSE(Shown("PauseDialog"));
  EXPECT_FALSE(Shown("RateUsDialog"));
  // The engine sounds are stopped once by the pause and started once by the resume, with no other
  // event between or after.
  EXPECT_EQ(Raised(), (std::vector<std::string>{"SoundDelegate.StopBikeSounds", "SoundDelegate.StartBikeSounds"}));
}

TEST_F(HudTest, NextLevelAdvancesTheModesLevelUpToItsCapAndReturnsToTheGrid) {
  // A level that was never written counts as 0 in Taxi, which gives 1, but as 1 in Stunt and
  // TimeAttack, which gives 2. City and Taxi stop at 10, and Stunt stops at 5.
  struct Case {
    GameMode mode;
    int level;  // 0: never written
    int after;
  } cases[] = {
      {GameMode::City, 4, 5},      {GameMode::City, 10, 10},     {GameMode::Taxi, 0, 1},
      {GameMode::Stunt, 0, 2},     {GameMode::Stunt, 5, 5},      {GameMode::Survival, 3, 4},
      {GameMode::TimeAttack, 0, 2}, {GameMode::LoopCount, 4, 5}, {GameMode::Taxi, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ModeInfo(c.mode).name << " level " << c.level);
    PlayerPrefs::DeleteAll();
    // This flag is static and outlives a scene, so the City case would leave it set for the modes
    // that must not set it.
    GameConstants::isNext = false;
    Play(c.mode, c.level);
    // Zeroed so that the 1 checked below must come from NextLevel.
    AdsController::Instance->levelvalue = 0;
    hud->NextLevel();
    EXPECT_EQ(Pref(ModeInfo(c.mode).currentLevelKey), c.after);
    EXPECT_EQ(AdsController::Instance->levelvalue, 1);
    EXPECT_EQ(GameConstants::isNext, c.mode == GameMode::City);
    EXPECT_EQ(SceneManager::activeSceneName(), "GamePlay") << "the load waits for the end of the frame";
    Engine::RunFrames(1);
    EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  }
}

TEST_F(HudTest, LevelNumbersBelowTheFirstLevelAreWrittenAsTheFirstWithAWarning) {
  Play(GameMode::City, 1);
  // Adding one to -4 gives -3, which is below the first level, so 1 is stored and the warning
  // names the refused -3.
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevel, -4);
  hud->ShowCompleteDialog();
  EXPECT_EQ(Pref(PrefKeys::kLevelUnlocked), 1);
  EXPECT_TRUE(Log::Contains("\"LevelUnlocked\" would become -3"));
  // The dialog did not touch the current level, so NextLevel starts from -4 again and meets the
  // same limit under the other key.
  hud->NextLevel();
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevel), 1);
  EXPECT_TRUE(Log::Contains("\"CurrentLevel\" would become -3"));
}

TEST_F(HudTest, RestartReloadsTheModesSceneAtFullSpeedAndKeepsTheStore) {
  struct Case {
    GameMode mode;
    const char* scene;
  } cases[] = {{GameMode::Taxi, "taxi"}, {GameMode::Stunt, "GamePlay_stunt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    PlayerPrefs::DeleteAll();
    Play(c.mode, 2);
    PlayerPrefs::SetInt(PrefKeys::kMyCoins, 77);
    // The fail dialog slows time first, so the full speed checked after the click is the restart's
    // doing.
    hud->ShowLevelFailDialog();
    Part("LevelFailDialog/Window/RestartButton").GetComponent<Button>()->Click();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    Engine::RunFrames(1);
    EXPECT_EQ(SceneManager::activeSceneName(), c.scene);
    EXPECT_EQ(Pref(ModeInfo(c.mode).currentLevelKey), 2);
    // The unlock key was never written, and failing and restarting must not create it.
    EXPECT_EQ(Pref(ModeInfo(c.mode).unlockedLevelKey), -1);
    EXPECT_EQ(Coins(), 77);
  }
}

TEST_F(HudTest, MainMenuShowsTheLoadingScreenAndOpensTheMenuNormally) {
  Play(GameMode::TimeAttack, 2);
  // NextLevel sets this to 1; going to the menu must put it back to 0, so it starts at the other
  // value.
  AdsController::Instance->levelvalue = 1;
  hud->ShowPauseDialog();
  // Events from the pause are dropped, so front() is the first thing GotoMainMenu raises.
  EventTrace::Clear();
  hud->GotoMainMenu();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Raised().front(), "GameDelegates.ShowLoadingScreen(true)");
  EXPECT_TRUE(Shown("LoadingScreen"));
  EXPECT_EQ(Sent().back(), "Back_to_MainMenu ShowMainMenuDialog=ButtonClick");
  EXPECT_EQ(AdsController::Instance->levelvalue, 0);
  // The loading screen belongs to the old scene and had to be checked before this frame, which
  // ends with the menu loaded.
  Engine::RunFrames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  EXPECT_EQ(Pref(PrefKeys::kCurrentLevelTimeAttack), 2);
}

}  // namespace
