// The coin balance, the collection counters and the payouts.
#include <climits>
#include <functional>

#include "core/game_delegates.h"
#include "hud_fixture.h"

using namespace ql;
using hudtest::HudTest;

namespace {

// ManageCoinBar counts a balance that was never stored as 1, so adding 100 gives 101. The payouts
// count the same missing balance as 0, as PayoutsCountAMissingBalanceAsZero shows, so the two
// paths must not be merged without care.
TEST_F(HudTest, BalanceReadsOneWhenMissingAndChangesWithManageCoinBar) {
  Play(GameMode::City, 1);
  EXPECT_EQ(TextOf("CoinBar/Balance"), "1");
  GameDelegates::Instance()->ManageCoinBar.Raise(100);
  EXPECT_EQ(Coins(), 101);
  EXPECT_EQ(TextOf("CoinBar/Balance"), "101");
}

TEST_F(HudTest, BalanceSaturatesAtTheIntLimits) {
  Play(GameMode::City, 1);
  // The balance is written straight to the store after start-up. The HUD picks it up, so it reads
  // the stored value when it adds coins and does not rely on a copy from its start.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, INT_MAX - 50);
  hud->ManageCoinBar(100);
  EXPECT_EQ(Coins(), INT_MAX);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, INT_MIN + 50);
  // This payout is -11250 coins, far more than the 50 left above INT_MIN, so both the stored
  // balance and Total must stop at the limit instead of wrapping to a positive number.
  hud->CheckPointMoneyMade(150, 100, 3, 5);
  EXPECT_EQ(Coins(), INT_MIN);
  EXPECT_EQ(hud->Total, INT_MIN);
}

// TaxiTimeScore takes no arguments and works from these two fields, so both must be set before the
// call. The table's rows fit (targetTime - numOfSecs) * 20: 200 - 130.4 = 69.6 gives 1392, and 10
// - 9.875 = 0.125 gives 2.5, paid as 3. More seconds left than the target makes the score
// negative.
void TimeScore(GPUIController& hud, float targetTime, float secondsLeft) {
  hud.targetTime = targetTime;
  hud.numOfSecs = secondsLeft;
  hud.TaxiTimeScore();
}

// One row of the payout table: pay runs a single payout on the live HUD, and the other fields say
// what it must leave behind.
struct Payout {
  const char* name;
  std::function<void(GPUIController&)> pay;
  int coins;         // whole coins added
  const char* shown; // TaxiTimeText afterwards, or null when the payout shows nothing
};

// The five fare rows fit (first - second) * 2.5 * third + 10 * fourth: 200, 150, 3, 6 gives 50 *
// 7.5 + 60 = 435, and 100, 120, 3, 6 gives -150 + 60 = -90. The stunt rows pay 4000 times the
// argument, so index 3 pays 12000 and index 0 nothing. The mission bonus works from WholeValue,
// which the fares above it also change, so that row sets the field itself.
TEST_F(HudTest, PayoutFormulasPayWholeCoinsRoundedHalfAwayFromZero) {
  const Payout payouts[] = {
      {"fare", [](GPUIController& h) { h.TaxiCalculation(200, 150, 3, 6); }, 435, "435"},
      {"fare of 60.75", [](GPUIController& h) { h.TaxiCalculation(200, 199.9f, 3, 6); }, 61, "61"},
      {"fare of 62.5", [](GPUIController& h) { h.TaxiCalculation(200, 199.5f, 2, 6); }, 63, "63"},
      {"fare of -32.5", [](GPUIController& h) { h.TaxiCalculation(0, 6.5f, 2, 0); }, -33, "-33"},
      {"late fare", [](GPUIController& h) { h.TaxiCalculation(100, 120, 3, 6); }, -90, "-90"},
      {"checkpoint deduction", [](GPUIController& h) { h.CheckPointMoneyMade(150, 100, 3, 5); }, -11250, "-11250"},
      {"checkpoint bonus", [](GPUIController& h) { h.CheckPointMoneyMade(120, 121, 3, 2); }, 180, "180"},
      {"mission bonus", [](GPUIController& h) { h.WholeValue = 500; h.TaximissionOvergift(); }, 3000, nullptr},
      {"time score", [](GPUIController& h) { TimeScore(h, 200, 130.4f); }, 1392, nullptr},
      {"time score of 2.5", [](GPUIController& h) { TimeScore(h, 10, 9.875f); }, 3, nullptr},
      {"time score of -2.5", [](GPUIController& h) { TimeScore(h, 10, 10.125f); }, -3, nullptr},
      {"stunt level 4", [](GPUIController& h) { h.BaseChallangeReward(3); }, 12000, nullptr},
      {"stunt level 1", [](GPUIController& h) { h.BaseChallangeReward(0); }, 0, nullptr},
  };
  Play(GameMode::Taxi, 1);
  for (const Payout& p : payouts) {
    SCOPED_TRACE(p.name);
    // All rows share one HUD, so the balance goes back to 1000 before each payout; otherwise the
    // amounts would pile up from row to row.
    PlayerPrefs::SetInt(PrefKeys::kMyCoins, 1000);
    // A marker text no payout writes, so a payout that shows nothing can be told from one that
    // shows its amount.
    hud->TaxiTimeText->text = "before";
    p.pay(*hud);
    EXPECT_EQ(Coins(), 1000 + p.coins);
    EXPECT_EQ(hud->Total, 1000 + p.coins);
    EXPECT_EQ(hud->TaxiTimeText->text, p.shown ? p.shown : "before");
  }
}

TEST_F(HudTest, PayoutsCountAMissingBalanceAsZero) {
  Play(GameMode::Taxi, 1);
  // Argument 1 pays 4000, and the whole balance is then 4000, not 4001: the missing balance added
  // nothing.
  hud->BaseChallangeReward(1);
  EXPECT_EQ(Coins(), 4000);
}

TEST_F(HudTest, FaresAddUpAndTheirAmountShowsForThreeAndAHalfSeconds) {
  Play(GameMode::Taxi, 1);
  hud->TaxiCalculation(200, 150, 3, 6);
  hud->TaxiCalculation(200, 199.9f, 3, 6);
  // Fares are rounded one at a time before they are added: 435 and 60.75 give 435 + 61 = 496, in
  // WholeValue as well as in the balance.
  EXPECT_EQ(hud->WholeValue, 435 + 61);
  EXPECT_EQ(Coins(), 496);
  EXPECT_TRUE(Shown("TaxiTimeText"));
  // The two waits bracket the 3.5 seconds: still shown at 3.4, gone at 3.6.
  RunSeconds(3.4);
  EXPECT_TRUE(Shown("TaxiTimeText"));
  RunSeconds(0.2);
  EXPECT_FALSE(Shown("TaxiTimeText"));
}

TEST_F(HudTest, AirTimePaysOnLandingOnlyInTaxi) {
  Play(GameMode::Taxi, 1);
  for (int frame = 0; frame < 90; ++frame) {  // 1.5 s in the air
    // ObjectIsOnAir is called once per frame and the air time gathers in Timers; 90 frames make
    // 1.5 seconds, which pays 30 coins on landing.
    hud->ObjectIsOnAir();
    Engine::RunFrames(1);
  }
  hud->ObjectIsNotInAir();
  EXPECT_EQ(Coins(), 30);
  EXPECT_EQ(hud->TaxiMissionPassText->text, "30");
  EXPECT_TRUE(Shown("TaxiMissionPassText"));
  // Landing in Taxi clears Timers after paying, which is why the second landing below finds
  // nothing left to pay.
  EXPECT_EQ(hud->Timers, 0.0f);
  hud->ObjectIsNotInAir();
  EXPECT_EQ(Coins(), 30) << "nothing more without new air time";
  RunSeconds(3.6);
  EXPECT_FALSE(Shown("TaxiMissionPassText"));

  Play(GameMode::City, 1);
  // An explicit 0 makes the later check meaningful, since a balance that was never stored would
  // not have to read as 0.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);
  for (int frame = 0; frame < 90; ++frame) {
    hud->ObjectIsOnAir();
    Engine::RunFrames(1);
  }
  hud->ObjectIsNotInAir();
  EXPECT_EQ(Coins(), 0);
  EXPECT_GT(hud->Timers, 0.0f) << "kept for a later landing";
}

TEST_F(HudTest, CollectionCountersShowTotalAndCountWhereTheModeHasThem) {
  Play(GameMode::City, 5);
  // The counters are set as plain fields and the events carry no numbers, so a bar's text changes
  // when its event is raised, not when its field is written.
  hud->totalCoins = 12;
  hud->coinsCollected = 3;
  hud->totalRings = 8;
  hud->RingsCollected = 2;
  hud->totalstunts = 4;
  hud->StuntCollected = 1;
  GameDelegates::Instance()->ShowCoinCollectedBar.Raise();
  GameDelegates::Instance()->ShowRingsCollectedBar.Raise();
  GameDelegates::Instance()->ShowStuntCollectedBar.Raise();
  GameDelegates::Instance()->ShowTaskCollectedBar.Raise();
  EXPECT_EQ(TextOf("CoinBar_collected/Total"), "/12");
  EXPECT_EQ(TextOf("CoinBar_collected/Count"), "3");
  EXPECT_EQ(TextOf("RingsBar_collected/Total"), "/8");
  EXPECT_EQ(TextOf("RingsBar_collected/Count"), "2");
  EXPECT_EQ(TextOf("StuntBar_collected/Total"), "/4");
  EXPECT_EQ(TextOf("StuntBar_collected/Count"), "1");
  EXPECT_TRUE(Shown("CoinBar_collected"));
  EXPECT_TRUE(Shown("RingsBar_collected"));
  EXPECT_TRUE(Shown("StuntBar_collected"));
  EXPECT_TRUE(Shown("TaskBar_collected"));

  Play(GameMode::TimeAttack, 1);
  // Switched on by hand first, so that finding it hidden afterwards proves the event itself turns
  // the bar off in this mode.
  hud->CoinBar_collected->SetActive(true);
  GameDelegates::Instance()->ShowCoinCollectedBar.Raise();
  GameDelegates::Instance()->ShowRingsCollectedBar.Raise();
  EXPECT_FALSE(Shown("CoinBar_collected"));
  EXPECT_FALSE(Shown("RingsBar_collected"));

  // Stunt also goes without the rings bar, so raising the event must not bring it up.
  Play(GameMode::Stunt, 1);
  GameDelegates::Instance()->ShowRingsCollectedBar.Raise();
  EXPECT_FALSE(Shown("RingsBar_collected"));
}

}  // namespace
