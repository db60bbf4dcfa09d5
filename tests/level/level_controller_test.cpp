// The level controller: building the chosen level, the timed phase, and how each mode's mission
// advances and ends.
#include "level/gameplay_scene.h"

using namespace leveltest;
using ql::Engine;
using ql::PlayerPrefs;

namespace {

// Adds nothing to the base but the suite's name. Tests that loop over cases call TearDown and then
// SetUp at the head of each pass, because the fixture is already open when the loop begins and the
// last pass is closed by the framework.
class LevelControllerTest : public GameplayTest {};

constexpr int kFramesPerSecond = 60;

TEST_F(LevelControllerTest, StartShowsOnlyTheChosenLevelWithItsFirstPickUp) {
  Play(GameMode::City, 2);
  // Four children are the spawn marker at index 0 and three groups; two points in each let the
  // test see that point 1 stays hidden.
  Gameplay g = BuildGameplay(3, {.children = 4, .points = 2});
  Start(g);

  EXPECT_EQ(ActiveChildren(g.container), std::vector<int>{1});
  EXPECT_TRUE(g.Group(2, 1)->activeSelf()) << "the pick-up group";
  EXPECT_EQ(ActiveChildren(g.Group(2, 1)), std::vector<int>{0}) << "only point 0";
  EXPECT_FALSE(g.Group(2, 2)->activeSelf()) << "the destination group waits for a customer";
  EXPECT_EQ(g.controller->currentLevelGO, g.Level(2));
  EXPECT_EQ(g.controller->currentLevelModel, g.Model(2));
  // The HUD holds the level as an index from 0, while currentLevel and the stored key count from
  // 1.
  EXPECT_EQ(g.hud->Level, 1);
  // For level 2 the fare target is 4 and the lap target 3, that is level + 2 and level + 1. Both
  // are set in City as well.
  EXPECT_EQ(g.controller->target, 4);
  EXPECT_EQ(g.controller->targetlap, 3);
  const std::vector<std::string> expected = {"SetTheLevel()", "LevelHasSet(" + g.Level(2)->path() + ")"};
  EXPECT_EQ(RaisedAmong({"SetTheLevel", "LevelHasSet"}), expected);
}

TEST_F(LevelControllerTest, StoredLevelOutsideTheSceneIsBroughtIntoRangeWithAWarning) {
  struct Case {
    GameMode mode;
    int stored;  // 0 stands for a key never written
    int played;
  };
  // Values below 1 are raised to 1 and those above the three levels present are lowered to 3, as
  // with 4 and 99.
  for (const Case& c : {Case{GameMode::City, 0, 1}, Case{GameMode::City, -4, 1}, Case{GameMode::City, 4, 3},
                        Case{GameMode::Taxi, 0, 1}, Case{GameMode::LoopCount, 99, 3}}) {
    SCOPED_TRACE(::testing::Message() << ModeInfo(c.mode).currentLevelKey << " = " << c.stored);
    TearDown();
    SetUp();
    Play(c.mode, c.stored);
    // Play writes the key in every case, so a 0 has to be deleted again to give the state of a key
    // never written.
    if (c.stored == 0) PlayerPrefs::DeleteKey(ModeInfo(c.mode).currentLevelKey);
    Gameplay g = BuildGameplay(3);
    Start(g);
    EXPECT_EQ(g.controller->currentLevel, c.played);
    EXPECT_EQ(ActiveChildren(g.container), std::vector<int>{c.played - 1});
    EXPECT_TRUE(Warned(ModeInfo(c.mode).currentLevelKey));
  }
}

TEST_F(LevelControllerTest, LevelsFiveToEightAskForTheirCollectionCounter) {
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Play(GameMode::Taxi, level);
    Gameplay g = BuildGameplay(10);
    Start(g);
    // Levels 5 and 6 ask for the coin counter, 7 and 8 for the rings. Running 1 to 10 also covers
    // the neighbours 4 and 9, which must ask for neither.
    const int coins = level == 5 || level == 6 ? 1 : 0;
    const int rings = level == 7 || level == 8 ? 1 : 0;
    EXPECT_EQ(Count("ShowCoinCollectedBar()"), coins);
    EXPECT_EQ(Count("ShowRingsCollectedBar()"), rings);
  }
}

TEST_F(LevelControllerTest, StartWritesTheProgressOfTheCountingModes) {
  struct Case {
    GameMode mode;
    int level;
    float best;  // stored "BestScore"; 0 leaves it absent
    std::string shown;
  };
  // Taxi level 1 needs 3 fares and LoopCount level 2 needs 3 laps, so both begin at 0/3. At the
  // start a stored best time is shown unrounded, 12.5, whereas a checkpoint during play shows
  // whole seconds.
  for (const Case& c : {Case{GameMode::Taxi, 1, 0, "0/3"}, Case{GameMode::LoopCount, 2, 0, "0/3"},
                        Case{GameMode::TimeAttack, 1, 0, "0"}, Case{GameMode::TimeAttack, 1, 12.5f, "12.5"},
                        Case{GameMode::City, 1, 0, "as the scene has it"}}) {
    SCOPED_TRACE(c.shown);
    TearDown();
    SetUp();
    Play(c.mode, c.level);
    if (c.best != 0) PlayerPrefs::SetFloat(PrefKeys::kBestScore, c.best);
    Gameplay g = BuildGameplay(3);
    // A text the controller would not write, so the City case can tell that it was left alone.
    g.progress->text = "as the scene has it";
    Start(g);
    EXPECT_EQ(g.progress->text, c.shown);
  }
}

TEST_F(LevelControllerTest, TimeStartArmsTheHudTimerWithThePointsSeconds) {
  Play(GameMode::City, 1);
  Gameplay g = BuildGameplay(1, {.numSec = 45.0f});
  Start(g);
  EventTrace::Clear();
  // Called directly, with no customer reached, so the seconds come from point 0 of the pick-up
  // group that is open after the start.
  g.controller->TimeStart();
  EXPECT_EQ(RaisedAmong({"ShowTimer", "InitTimer", "TimerOver"}), (std::vector<std::string>{"ShowTimer(45)", "InitTimer()"}));
  EXPECT_EQ(g.controller->currentPointModel, g.Group(1, 1)->child(0)->GetComponent<PointModel>());
  EXPECT_FLOAT_EQ(g.hud->numOfSecs, 45.0f);
  EXPECT_TRUE(g.hud->timerStart);
}

TEST_F(LevelControllerTest, APointWithNoSecondsEndsTheTimedPhaseAtOnce) {
  Play(GameMode::City, 1);
  // With 0 seconds TimerOver comes within the same TimeStart call, after the timer has been shown
  // and armed; the test runs no frame in which it could count down.
  Gameplay g = BuildGameplay(1, {.numSec = 0.0f});
  Start(g);
  EventTrace::Clear();
  g.controller->TimeStart();
  EXPECT_EQ(RaisedAmong({"ShowTimer", "InitTimer", "TimerOver"}),
            (std::vector<std::string>{"ShowTimer(0)", "InitTimer()", "TimerOver(time_over)"}));
  EXPECT_TRUE(g.controller->timeOver);
  EXPECT_FALSE(g.Group(1, 1)->activeSelf());
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 0) << "an ordinary level is not won by running out of time";
}

TEST_F(LevelControllerTest, CityCustomerBoardsAfterTheWalkAndIsDeliveredForTheReward) {
  Play(GameMode::City, 1);
  // Starting from 1000 shows that the reward is added to the stored coins and does not replace
  // them.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 1000);
  Gameplay g = BuildGameplay(1);
  g.Model(1)->isCustomer = true;
  Start(g);
  EventTrace::Clear();

  LevelDelegates::Instance()->ReachedCustomer.Raise();
  EXPECT_EQ(RaisedAmong({"ResetBikeControls", "CustomerInTaxi", "ShowBikeCustomers", "InitiateOtherVehicle"}),
            (std::vector<std::string>{"ResetBikeControls()", "CustomerInTaxi()", "InitiateOtherVehicle()",
                                      "ShowBikeCustomers()"}));
  EXPECT_FALSE(g.Group(1, 1)->activeSelf());
  EXPECT_TRUE(g.fade->activeSelf()) << "reaching a customer fades in City";

  // The walk to the vehicle takes 2.5 s of real time, however slow the game runs.
  ql::Time::SetTimeScale(0.001f);
  // 144 frames are 2.4 s and the next 12 make 2.6 s, on either side of the 2.5 s walk. Measured in
  // game time at a scale of 0.001, hardly 0.003 s would have passed and the destination would stay
  // closed.
  Engine::RunFrames(kFramesPerSecond * 24 / 10);
  EXPECT_FALSE(g.Group(1, 2)->activeSelf());
  Engine::RunFrames(kFramesPerSecond * 2 / 10);
  EXPECT_TRUE(g.Group(1, 2)->activeSelf());
  EXPECT_EQ(ActiveChildren(g.Group(1, 2)), std::vector<int>{0});
  ql::Time::SetTimeScale(1.0f);

  EventTrace::Clear();
  LevelDelegates::Instance()->ReachedDestination.Raise();
  // The level-complete dialog stops the timer as it opens; the level stops it again after paying.
  EXPECT_EQ(RaisedAmong({"ShowLevelSuccessDialog", "ManageCoinBar", "StopTimerAnim", "HideBikeCustomers"}),
            (std::vector<std::string>{"ShowLevelSuccessDialog()", "StopTimerAnim()", "ManageCoinBar(100)",
                                      "StopTimerAnim()", "HideBikeCustomers()"}));
  EXPECT_TRUE(g.controller->customerReached);
  EXPECT_FALSE(g.Group(1, 2)->activeSelf());
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kMyCoins), 1100) << "City's coins come from the level's 100 alone";
}

TEST_F(LevelControllerTest, FadeLastsThreeSecondsOfRealTime) {
  Play(GameMode::Stunt, 1);
  Gameplay g = BuildGameplay(1);
  // On a parking level reaching the destination wins without a customer having been picked up,
  // which is the shortest way to a finished level.
  g.Model(1)->parkingLevel = true;
  Start(g);
  LevelDelegates::Instance()->ReachedDestination.Raise();
  ASSERT_TRUE(g.controller->customerReached);
  EXPECT_TRUE(g.fade->activeSelf());
  ql::Time::SetTimeScale(0.001f);  // as the level-complete dialog leaves it
  // 174 frames are 2.9 s and the next 12 make 3.1 s, so the fade has to end between the two
  // checks, by real time.
  Engine::RunFrames(kFramesPerSecond * 29 / 10);
  EXPECT_TRUE(g.fade->activeSelf());
  Engine::RunFrames(kFramesPerSecond * 2 / 10);
  EXPECT_FALSE(g.fade->activeSelf());
}

TEST_F(LevelControllerTest, TaxiFaresUseTheirCustomerPairsUntilTheLevelsTarget) {
  Play(GameMode::Taxi, 1);
  // 29 children are the spawn marker and groups 1 to 28, enough for every customer pair Taxi can
  // choose.
  Gameplay g = BuildGameplay(1, {.children = 29});
  g.Model(1)->isCustomer = true;
  Start(g);
  ASSERT_EQ(g.controller->target, 3);
  EXPECT_EQ(g.progress->text, "0/3");

  // The first fare uses groups 1 and 2, then the pairs go on from 5 and 6; groups 3 and 4 are
  // passed over.
  const int pickUps[] = {1, 5, 7};
  const int destinations[] = {2, 6, 8};
  for (int fare = 0; fare < 3; ++fare) {
    SCOPED_TRACE(::testing::Message() << "fare " << fare + 1);
    EXPECT_EQ(g.controller->levelPickingPoints, g.Group(1, pickUps[fare]));
    EXPECT_TRUE(g.Group(1, pickUps[fare])->activeSelf());
    EXPECT_EQ(ActiveChildren(g.Group(1, pickUps[fare])), std::vector<int>{0});

    LevelDelegates::Instance()->ReachedCustomer.Raise();
    EXPECT_FALSE(g.Group(1, pickUps[fare])->activeSelf());
    EXPECT_TRUE(g.Group(1, destinations[fare])->activeSelf()) << "a Taxi customer boards at once";

    const float before = g.hud->numOfSecs;
    // Set again before each delivery so that all three fares are equal: 60 + 7.5 x 50 = 435.
    g.hud->numSecDeal = 150.0f;
    LevelDelegates::Instance()->ReachedDestination.Raise();
    EXPECT_FLOAT_EQ(g.hud->numOfSecs, before + 30.0f) << "each delivery buys 30 s";
    EXPECT_FALSE(g.Group(1, destinations[fare])->activeSelf());
    EXPECT_EQ(g.progress->text, std::to_string(fare + 1) + "/3");
    EXPECT_EQ(g.controller->customerReached, fare == 2);
  }
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 1);
  EXPECT_EQ(Count("ManageCoinBar(100)"), 1);
  // Each fare is 60 + 7.5 x (200 - 150); then the level's 100, six times the fares as the mission
  // bonus and 20 per second of the reference time left (200 - 290 here, a deduction).
  EXPECT_EQ(g.hud->WholeValue, 3 * 435);
  // In numbers 1305 + 100 + 7830 - 1800 = 7435. The preferences were wiped in SetUp, so the coins
  // start from nothing.
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kMyCoins), 3 * 435 + 100 + 6 * 3 * 435 + (200 - 290) * 20);
}

TEST_F(LevelControllerTest, TaxiPairsRunFromFiveSixToTwentySevenTwentyEightThenWrap) {
  Play(GameMode::Taxi, 10);
  Gameplay g = BuildGameplay(10, {.children = 29});
  Start(g);
  for (int done = 0; done <= 12; ++done) {
    SCOPED_TRACE(done);
    // The count of finished fares is forced instead of played. The next pick-up follows from it as
    // 5 + 2 x done: 0 gives 5, 11 gives 27, and 12 would give 29, past the last group, so it
    // returns to 1.
    g.controller->comepeleteTask = done;
    // Out of reach on purpose; with the level's own target a delivery would win the level and
    // choose no further pair.
    g.controller->target = 99;
    LevelDelegates::Instance()->ReachedDestination.Raise();
    const int expectedPickUp = done <= 11 ? 5 + 2 * done : 1;
    EXPECT_EQ(g.controller->newCustomer, expectedPickUp);
    EXPECT_EQ(g.controller->newDestination, expectedPickUp + 1);
    EXPECT_EQ(g.controller->levelPickingPoints, g.Group(10, expectedPickUp));
  }
}

TEST_F(LevelControllerTest, TimeAttackKeepsTheFewestSecondsLeftAsBestValue) {
  Play(GameMode::TimeAttack, 1);
  Gameplay g = BuildGameplay(1, {.points = 3});
  // The number of customers decides after how many checkpoints the level is won, here the third,
  // so it has to match the three steps below.
  g.Model(1)->numOfCustomer = 3;
  Start(g);
  struct Step {
    float secondsLeft;
    float best;
    const char* shown;
  };
  // The first value is taken because nothing is stored yet, 40.5 replaces it for being lower, and
  // 45 changes nothing. The text is rounded to whole seconds, 40.5 to 41, while the stored value
  // keeps its fraction.
  const Step steps[] = {{50.4f, 50.4f, "50"}, {40.5f, 40.5f, "41"}, {45.0f, 40.5f, "41"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.secondsLeft);
    g.hud->numSecDeal = s.secondsLeft;
    LevelDelegates::Instance()->ReachedCustomer.Raise();
    EXPECT_FLOAT_EQ(g.controller->BestScore, s.best);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(PrefKeys::kBestScore), s.best);
    EXPECT_EQ(g.progress->text, s.shown);
  }
  EXPECT_EQ(g.controller->currentPoint, 3);
  EXPECT_TRUE(g.controller->customerReached) << "the level's third checkpoint wins it";
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 1);
}

TEST_F(LevelControllerTest, TimeAttackBestValueFromAnEarlierRunIsOnlyBeaten) {
  Play(GameMode::TimeAttack, 1);
  PlayerPrefs::SetFloat(PrefKeys::kBestScore, 30.0f);
  Gameplay g = BuildGameplay(1, {.points = 3});
  g.Model(1)->numOfCustomer = 3;
  Start(g);
  // 35 is the first value of this run but not below the stored 30, so the old best must survive;
  // 20 then replaces it.
  g.hud->numSecDeal = 35.0f;
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(PrefKeys::kBestScore), 30.0f);
  g.hud->numSecDeal = 20.0f;
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(PrefKeys::kBestScore), 20.0f);
}

TEST_F(LevelControllerTest, LoopCountRunsOneLapGroupPerLapUntilTheTarget) {
  for (int level : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    TearDown();
    SetUp();
    Play(GameMode::LoopCount, level);
    // Seven children are the spawn marker and six lap groups, exactly what level 5 needs for its 5
    // + 1 laps; level 1 uses two of them.
    Gameplay g = BuildGameplay(5, {.children = 7});
    Start(g);
    const int laps = level + 1;
    ASSERT_EQ(g.controller->targetlap, laps);
    for (int lap = 1; lap <= laps; ++lap) {
      SCOPED_TRACE(::testing::Message() << "lap " << lap);
      EXPECT_EQ(g.controller->levelPickingPoints, g.Group(level, lap));
      EXPECT_TRUE(g.Group(level, lap)->activeSelf());
      // Reset before each lap so that the value read afterwards belongs to this lap. Otherwise the
      // last lap would still show the payment of the one before.
      g.hud->Total = 0;
      LevelDelegates::Instance()->ReachedCustomer.Raise();
      EXPECT_EQ(g.progress->text, std::to_string(lap) + "/" + std::to_string(laps));
      EXPECT_EQ(g.controller->customerReached, lap == laps);
      if (lap < laps) EXPECT_NE(g.hud->Total, 0) << "an unfinished lap pays a checkpoint";
      else EXPECT_EQ(g.hud->Total, 0) << "the last lap pays the level instead";
    }
    EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 1);
    EXPECT_FALSE(g.Group(level, 0)->activeSelf()) << "the spawn marker stands in as the idle destination";
  }
}

TEST_F(LevelControllerTest, LoopCountCheckpointPaysAgainstTheReferenceTime) {
  Play(GameMode::LoopCount, 1);
  Gameplay g = BuildGameplay(1, {.children = 7});
  Start(g);
  ASSERT_FLOAT_EQ(g.hud->targetTime, 120.0f);
  // Twenty below the reference time turns the payment into a deduction: -20 x 200 = -4000, x 0.75
  // = -3000, x 1.2 = -3600. Total may therefore go negative.
  g.hud->numSecDeal = 100.0f;
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  // (100 - 120) x 200 x (3 x 0.25) x (1 + 2 laps x 0.1)
  EXPECT_EQ(g.hud->Total, -3600);
}

TEST_F(LevelControllerTest, SurvivalRoadsCycleTheirCheckpointGroupsAndNeverWin) {
  struct Case {
    int roadMode;
    std::vector<int> groups;
  };
  // On road 0 group 2 is visited in the first round alone; later rounds run 1, 3, 4, 5. On road 1
  // the route goes 1, 5 and then stays at 1. The lists are long enough to show the repeat.
  for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 1, 3, 4, 5, 1, 3}}, Case{1, {1, 5, 1, 1, 1}}}) {
    SCOPED_TRACE(::testing::Message() << "RoadMode " << c.roadMode);
    TearDown();
    SetUp();
    Play(GameMode::Survival, 1);
    PlayerPrefs::SetInt(PrefKeys::kRoadMode, c.roadMode);
    Gameplay g = BuildGameplay(1, {.children = 6});
    Start(g);
    std::vector<int> visited;
    for (size_t step = 0; step < c.groups.size(); ++step) {
      // Noted before the raise, so the first entry is the group chosen at the start. The spawn
      // marker is child 0, which makes the sibling index equal to the group's number.
      visited.push_back(g.controller->levelPickingPoints->siblingIndex());
      EXPECT_TRUE(g.controller->levelPickingPoints->activeSelf());
      LevelDelegates::Instance()->ReachedCustomer.Raise();
    }
    EXPECT_EQ(visited, c.groups);
    EXPECT_FALSE(g.controller->customerReached);
    EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 0);
  }
}

TEST_F(LevelControllerTest, TimeOverReasonsWinOnlyWhereTheLevelSaysSo) {
  struct Case {
    std::string reason;
    bool spy;
    bool criminal;
    bool wins;
    int fuelScreens;
  };
  // Running out of time wins only for a spy or a criminal level, "caught" wins even without either
  // flag, and "busted" does not win even with both. One "fuel" raises the fuel screen twice, so
  // the count expected is 2.
  for (const Case& c : {Case{"time_over", false, false, false, 0}, Case{"time_over", true, false, true, 0},
                        Case{"time_over", false, true, true, 0}, Case{"caught", false, false, true, 0},
                        Case{"busted", false, false, false, 0}, Case{"busted", true, true, false, 0},
                        Case{"fuel", false, false, false, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.reason << (c.spy ? " spy" : "") << (c.criminal ? " criminal" : ""));
    TearDown();
    SetUp();
    Play(GameMode::City, 1);
    Gameplay g = BuildGameplay(1);
    g.Model(1)->isSpy = c.spy;
    g.Model(1)->isCriminal = c.criminal;
    Start(g);
    LevelDelegates::Instance()->TimerOver.Raise(c.reason);
    // The flag is set for every reason, won or not, and both groups are closed with it.
    EXPECT_TRUE(g.controller->timeOver);
    EXPECT_FALSE(g.Group(1, 1)->activeSelf());
    EXPECT_FALSE(g.Group(1, 2)->activeSelf());
    EXPECT_EQ(g.controller->customerReached, c.wins);
    EXPECT_EQ(Count("ShowLevelSuccessDialog()"), c.wins ? 1 : 0);
    EXPECT_EQ(Count("ShowFuelEndedScreen()"), c.fuelScreens);

    // Raised after the phase has ended: a lost level must not be won by it, and a won one must not
    // open its dialog a second time.
    LevelDelegates::Instance()->ReachedDestination.Raise();
    EXPECT_EQ(Count("ShowLevelSuccessDialog()"), c.wins ? 1 : 0) << "a delivery after a time-over is ignored";
  }
}

TEST_F(LevelControllerTest, ATimeOverAfterTheLevelIsWonChangesNothing) {
  Play(GameMode::City, 1);
  Gameplay g = BuildGameplay(1);
  g.Model(1)->parkingLevel = true;
  Start(g);
  LevelDelegates::Instance()->ReachedDestination.Raise();
  ASSERT_TRUE(g.controller->customerReached);
  // On an unfinished level "caught" would win and "fuel" would show its screens, so each would
  // leave a visible trace here if the finished level still listened. The timeOver flag must stay
  // false too.
  LevelDelegates::Instance()->TimerOver.Raise("caught");
  LevelDelegates::Instance()->TimerOver.Raise("fuel");
  EXPECT_FALSE(g.controller->timeOver);
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 1);
  EXPECT_EQ(Count("ShowFuelEndedScreen()"), 0);
}

}  // namespace
