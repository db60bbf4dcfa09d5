// The video rewards, paid once per level for the offer taken, and the rate-us prompt.
#include "core/game_delegates.h"
#include "hud_fixture.h"
#include "platform/ads.h"
#include "platform/time.h"

using namespace ql;
using hudtest::HudTest;

namespace {

// A rewarded video is ready and closes by itself after a fifth of a second of real time.
void VideosReady(bool ready) {
  // Both settings go to the local advert service and stay until changed, so a test can switch from
  // no video to a ready one halfway through.
  ads::Local().SetRewardedReady(ready);
  ads::Local().SetAdvertSeconds(0.2);
}

// The start counter is raised first and the prompt opens when it reaches a multiple of five: 4
// becomes 5 and opens it, 6 to 9 do not, 10 does. Declining stops the counting too, so the counter
// stays at 10 through five more starts. As 10 is itself a multiple of five, the refusal has to be
// checked apart from the count.
TEST_F(HudTest, RateUsOpensOnEveryFifthStartUntilDeclined) {
  PlayerPrefs::SetInt(PrefKeys::kRateCount, 4);
  Play(GameMode::City, 1);
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kRateCount), 5);
  EXPECT_TRUE(Shown("RateUsDialog"));
  for (int start = 6; start <= 9; ++start) {
    Play(GameMode::City, 1);
    EXPECT_FALSE(Shown("RateUsDialog")) << "start " << start;
  }
  Play(GameMode::City, 1);
  ASSERT_TRUE(Shown("RateUsDialog"));
  ASSERT_TRUE(Part("RateUsDialog/Window/NeverButton").GetComponent<Button>()->Click());
  EXPECT_FALSE(Shown("RateUsDialog"));
  for (int start = 11; start <= 15; ++start) Play(GameMode::City, 1);
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kRateCount), 10);
  EXPECT_FALSE(Shown("RateUsDialog"));
}

TEST_F(HudTest, TimeRewardRestartsTheCountdownOnceAndRearmsTheFailBanner) {
  Play(GameMode::Taxi, 1);
  GameDelegates::Instance()->ShowTimer.Raise(1.0f);
  GameDelegates::Instance()->InitTimer.Raise();
  // One second of countdown plus about two of the time-over banner bring up the level-failed
  // dialog within 3.2 seconds.
  RunSeconds(3.2);
  ASSERT_TRUE(Shown("LevelFailDialog"));

  VideosReady(true);
  hud->WatchVideoForTime();
  RunSeconds(0.5);  // the video plays to its end
  EXPECT_FALSE(Shown("LevelFailDialog"));
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(hud->timerStart);
  EXPECT_NEAR(hud->numOfSecs, 15.0f, 0.5f) << "refilled, then running since the video closed";
  EXPECT_TRUE(hud->isTimeVideo);
  const float afterReward = hud->numOfSecs;

  // A second video and then a direct call to the reward both try for another refill. The clock
  // must go on falling, so the guard has to cover both routes.
  hud->WatchVideoForTime();
  RunSeconds(0.5);
  hud->TimeVideoReward();
  EXPECT_LT(hud->numOfSecs, afterReward) << "paid once per level: the clock just ran on";

  // The refilled 15 seconds run out and the banner takes two more. The dialog can come up again
  // because the reward also released the latch that allows one banner per level.
  RunSeconds(15.1 + 2.1);
  EXPECT_TRUE(Shown("LevelFailDialog")) << "the second time-out fails the level again";
}

TEST_F(HudTest, DoubleRewardPaysAHundredOnceAndNothingIsPaidWithoutAChoice) {
  Play(GameMode::City, 1);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);
  // A finished video pays nothing unless an offer was chosen before it.
  hud->RewardedVideoComplete();
  EXPECT_EQ(Coins(), 0);
  VideosReady(false);
  // Choosing the offer while no video is ready must not leave it pending, or some later video
  // would pay for it.
  hud->WatchVideoForDoubleReward();
  RunSeconds(0.5);
  EXPECT_EQ(Coins(), 0) << "no video to watch, nothing owed";
  VideosReady(true);
  hud->WatchVideoForDoubleReward();
  RunSeconds(0.5);
  hud->WatchVideoForDoubleReward();
  RunSeconds(0.5);
  EXPECT_EQ(Coins(), 100) << "the offer's coins, once, and not the menu's 150";
}

}  // namespace
