// The level countdown, extra time, the bars and the fail banners.
#include "core/game_delegates.h"
#include "hud_fixture.h"

using namespace ql;
using hudtest::HudTest;

namespace {

// ShowTimer hands over the seconds and InitTimer then starts the clock, so the order matters:
// InitTimer acts on the seconds already set.
void StartTimer(float seconds) {
  GameDelegates::Instance()->ShowTimer.Raise(seconds);
  GameDelegates::Instance()->InitTimer.Raise();
}

// The filled image is taken as the bar's first child, so reordering the bar's children in the
// prefab would break this helper.
float DamageFill(GPUIController& hud) { return hud.damageBar->child(0)->GetComponent<Image>()->fillAmount(); }

TEST_F(HudTest, CountdownRunsOutThenTheTimeOverBannerLeadsToTheFailDialog) {
  Play(GameMode::Taxi, 1);
  StartTimer(90.0f);
  EXPECT_TRUE(Shown("Timer"));
  RunSeconds(30.5);
  EXPECT_TRUE(hud->timerStart);
  EXPECT_FLOAT_EQ(hud->numSecDeal, hud->numOfSecs);
  // About 59.5 seconds are left after 30.5, and the text drops the fraction instead of rounding up
  // to a minute.
  EXPECT_EQ(TextOf("Timer/Time"), "00 : 59");

  RunSeconds(59.6);
  EXPECT_FALSE(hud->timerStart);
  EXPECT_EQ(hud->numSecDeal, 0.0f);
  // The last frame can carry numOfSecs a little below zero, so it is checked with a limit, while
  // numSecDeal is set to exactly 0.
  EXPECT_LE(hud->numOfSecs, 0.0f);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 1);
  EXPECT_TRUE(Shown("TimeOverScreen"));
  EXPECT_EQ(hud->levelFailType, "time");
  EXPECT_FALSE(Shown("LevelFailDialog"));

  // The banner stays for two seconds and then gives way to the level-failed dialog.
  RunSeconds(2.05);
  EXPECT_FALSE(Shown("TimeOverScreen"));
  EXPECT_TRUE(Shown("LevelFailDialog"));
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 1) << "the countdown raises it once";
}

// Starting with no seconds takes another path from running out: TimerOver is raised with time_over
// straight away, and the time-over banner does not appear.
TEST_F(HudTest, TimerArmedWithNoSecondsEndsTheTimedPhaseAtOnce) {
  Play(GameMode::Taxi, 1);
  StartTimer(0.0f);
  EXPECT_FALSE(hud->timerStart);
  EXPECT_EQ(Raised().back(), "LevelDelegates.TimerOver(time_over)");
  RunSeconds(1.0);
  EXPECT_EQ(hud->numOfSecs, 0.0f) << "nothing counts down";
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 0);
}

// The timer counts as started in Survival, so timerStart alone does not mean that seconds are
// passing.
TEST_F(HudTest, SurvivalNeverCountsDown) {
  Play(GameMode::Survival, 1);
  StartTimer(20.0f);
  EXPECT_TRUE(hud->timerStart);
  RunSeconds(25.0);
  EXPECT_FLOAT_EQ(hud->numOfSecs, 20.0f);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 0);
}

TEST_F(HudTest, StopTimerAnimFreezesTheShownTime) {
  Play(GameMode::City, 1);
  StartTimer(100.0f);
  RunSeconds(5.0);
  GameDelegates::Instance()->StopTimerAnim.Raise();
  // The text and the seconds are kept as they stand after the stop and compared with themselves
  // later, so the test does not depend on the exact frame at which the clock halted.
  const std::string shown = TextOf("Timer/Time");
  const float left = hud->numOfSecs;
  RunSeconds(5.0);
  EXPECT_EQ(TextOf("Timer/Time"), shown);
  EXPECT_EQ(hud->numOfSecs, left);
  EXPECT_FALSE(hud->fuelStart);
}

// IncreaseTimer adds 120 seconds to both numOfSecs and numSecDeal at once. AddExtraTime adds 30 to
// numOfSecs alone, and numSecDeal catches up when the next frame is counted, so code reading it in
// between still sees the old time.
TEST_F(HudTest, ExtraTimeFromPickUpsAndDeliveries) {
  Play(GameMode::Taxi, 1);
  StartTimer(10.0f);
  hud->IncreaseTimer();
  EXPECT_FLOAT_EQ(hud->numOfSecs, 130.0f);
  EXPECT_FLOAT_EQ(hud->numSecDeal, 130.0f);

  StartTimer(10.0f);
  // A known value, so the check below can tell that AddExtraTime left it alone.
  hud->numSecDeal = 10.0f;
  hud->AddExtraTime();
  EXPECT_FLOAT_EQ(hud->numOfSecs, 40.0f);
  EXPECT_FLOAT_EQ(hud->numSecDeal, 10.0f) << "follows on the next counted frame";
  Engine::RunFrames(1);
  EXPECT_FLOAT_EQ(hud->numSecDeal, hud->numOfSecs);
}

// The first banner sets a latch, so the second fuel event and the time-over event after it are
// ignored and levelFailType stays fuel. Without it, several banners would each open a dialog and
// repeat the failure sound.
TEST_F(HudTest, FailBannerLatchAllowsOneBannerAndOneDialogPerLevel) {
  Play(GameMode::Taxi, 1);
  GameDelegates::Instance()->ShowFuelEndedScreen.Raise();
  GameDelegates::Instance()->ShowFuelEndedScreen.Raise();
  GameDelegates::Instance()->ShowTimeOverScreen.Raise();
  EXPECT_TRUE(Shown("FuelEndedScreen"));
  EXPECT_FALSE(Shown("TimeOverScreen"));
  EXPECT_EQ(hud->levelFailType, "fuel");

  RunSeconds(2.05);
  EXPECT_FALSE(Shown("FuelEndedScreen"));
  EXPECT_TRUE(Shown("LevelFailDialog"));
  EXPECT_EQ(TimesRaised("SoundDelegate.LevelFailSound(true)"), 1) << "one level-failed dialog";
  // Waits past the point where a delayed second dialog would have appeared.
  RunSeconds(3.0);
  EXPECT_EQ(TimesRaised("SoundDelegate.LevelFailSound(true)"), 1);
}

TEST_F(HudTest, DamageBarStepsDownByAFifthInSinglePrecision) {
  Play(GameMode::Taxi, 1);
  ASSERT_FLOAT_EQ(DamageFill(*hud), 1.0f);
  // What five subtractions of 0.2 leave in 32-bit floating point.
  float expected = 1.0f;
  for (int hit = 1; hit <= 5; ++hit) {
    GameDelegates::Instance()->InitDamageBar.Raise();
    // Subtracted step by step like the bar itself, because the comparison is exact. Computing 1 -
    // 5 * 0.2f in one go rounds to 0 and would miss the sliver left after five hits.
    expected -= 0.2f;
    EXPECT_EQ(DamageFill(*hud), expected) << "hit " << hit;
  }
  EXPECT_GT(DamageFill(*hud), 0.0f) << "a sliver is left after five hits";
  EXPECT_LT(DamageFill(*hud), 1e-6f);
  // The sixth hit would take the sliver below zero, so the fill stops at 0, and a seventh leaves
  // it there.
  GameDelegates::Instance()->InitDamageBar.Raise();
  EXPECT_EQ(DamageFill(*hud), 0.0f);
  GameDelegates::Instance()->InitDamageBar.Raise();
  EXPECT_EQ(DamageFill(*hud), 0.0f);
}

// The two looks exclude each other: the alarmed bar brings the red screen image with it, and going
// back to quiet must remove both.
TEST_F(HudTest, DangerBarShowsTheQuietOrTheAlarmedLook) {
  Play(GameMode::City, 1);
  GameDelegates::Instance()->ShowDangerBar.Raise();
  EXPECT_TRUE(Shown("DangerBar_Deactive"));
  EXPECT_FALSE(Shown("DangerBar_Active"));
  GameDelegates::Instance()->InitDangerBar.Raise(true);
  EXPECT_FALSE(Shown("DangerBar_Deactive"));
  EXPECT_TRUE(Shown("DangerBar_Active"));
  EXPECT_TRUE(Shown("DangerImageScreen"));
  GameDelegates::Instance()->InitDangerBar.Raise(false);
  EXPECT_TRUE(Shown("DangerBar_Deactive"));
  EXPECT_FALSE(Shown("DangerBar_Active"));
  EXPECT_FALSE(Shown("DangerImageScreen"));
}

// ShowFuelBar overwrites the countdown's 100 seconds with its own 15, because both use numOfSecs.
// The fill is the share left: 7.5 of 15 seconds gives 0.5, and after 15.1 seconds it is 0.
TEST_F(HudTest, FuelBarDrainsInGameTimeAndReportsTheEmptyTank) {
  Play(GameMode::City, 1);
  StartTimer(100.0f);
  GameDelegates::Instance()->ShowFuelBar.Raise(15.0f);
  GameDelegates::Instance()->InitFuelBar.Raise();
  EXPECT_FLOAT_EQ(hud->numOfSecs, 15.0f) << "the countdown and the fuel bar share their seconds";
  EXPECT_TRUE(Shown("FuelBar"));
  hud->timerStart = false;  // the fuel share alone, without the countdown shortening the tank
  RunSeconds(7.5);
  EXPECT_NEAR(hud->fuelBar->child(0)->GetComponent<Image>()->fillAmount(), 0.5f, 0.01f);
  EXPECT_EQ(TimesRaised("LevelDelegates.TimerOver(fuel)"), 0);
  RunSeconds(7.6);
  EXPECT_EQ(hud->fuelBar->child(0)->GetComponent<Image>()->fillAmount(), 0.0f);
  // Clearing fuelStart stops the draining, so the empty tank is reported once and not again on
  // every later frame.
  EXPECT_FALSE(hud->fuelStart);
  EXPECT_EQ(TimesRaised("LevelDelegates.TimerOver(fuel)"), 1);
}

}  // namespace
