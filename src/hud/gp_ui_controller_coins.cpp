// The HUD's money: the coin balance on screen, the collection counters, and the payouts of Taxi
// fares, checkpoints, air time and finished stunts. Every payout goes into "MyCoins" at once.
#include <string>

#include "core/sound_delegate.h"
#include "hud/coin_math.h"
#include "hud/gp_ui_controller.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

namespace {
// How long a payout stays on screen, in game time.
constexpr float kPayoutShownSeconds = 3.5f;
}  // namespace

// ---- Balance -----------------------------------------------------------------------------------

void GPUIController::ShowCoinBar() {
  hud::SetShown(coinBar, true);
  if (auto text = hud::ChildText(coinBar, 0, "coin bar"))
    text->text = std::to_string(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 1));
}

void GPUIController::ManageCoinBar(int val) {
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, coins::SaturatingAdd(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 1), val));
  if (auto text = hud::ChildText(coinBar, 0, "coin bar"))
    text->text = std::to_string(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 1));
  ShowLevelEarnings();
}

// Every payout reads the stored balance afresh, so one never overwrites another.
void GPUIController::PayCoins(int amount) {
  Total = coins::SaturatingAdd(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0), amount);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, Total);
  ShowLevelEarnings();
}

// ---- Collection counters -----------------------------------------------------------------------

// GCC 12 at -O3 warns falsely (-Wrestrict) about the inlined string copies below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
void GPUIController::ShowCollectionCounter(const Ref<GameObject>& bar, int total, int collected) {
  hud::SetShown(bar, true);
  if (auto text = hud::ChildText(bar, 0, "counter's total")) text->text = "/" + std::to_string(total);
  if (auto text = hud::ChildText(bar, 1, "counter's count")) text->text = std::to_string(collected);
}
#pragma GCC diagnostic pop

void GPUIController::showCoinsCollectedBar() {
  const GameMode mode = StoredGameMode();
  if (mode == GameMode::TimeAttack || mode == GameMode::LoopCount) {
    hud::SetShown(CoinBar_collected, false);
    return;
  }
  ShowCollectionCounter(CoinBar_collected, totalCoins, coinsCollected);
}

void GPUIController::showRingCollectedBar() {
  if (StoredGameMode() != GameMode::City) return;
  ShowCollectionCounter(RingsBar_collected, totalRings, RingsCollected);
}

void GPUIController::showStuntCollectedBar() { ShowCollectionCounter(StuntBar_collected, totalstunts, StuntCollected); }

void GPUIController::showTaskBar() { hud::SetShown(TaskBar_collected, true); }

// ---- Payouts -----------------------------------------------------------------------------------

void GPUIController::TaxiCalculation(float Time, float ActullyTime, int vehclieTier, int NumberCollectable) {
  const float amount = static_cast<float>(NumberCollectable) * 10.0f +
                       (Time - ActullyTime) * 10.0f * (static_cast<float>(vehclieTier) * 0.25f);
  const int paid = coins::WholeCoins(amount);
  PayCoins(paid);
  WholeValue = coins::SaturatingAdd(WholeValue, paid);
  StartCoroutine(Taxi());
  if (TaxiTimeText) TaxiTimeText->text = std::to_string(paid);
}

void GPUIController::TaximissionOvergift() { PayCoins(coins::WholeCoins(static_cast<float>(WholeValue) * 6.0f)); }

void GPUIController::TaxiTimeScore() { PayCoins(coins::WholeCoins((targetTime - numOfSecs) * 20.0f)); }

void GPUIController::CheckPointMoneyMade(float TotalTime, float TimeTaken, int vehTier, int TotalCheckPoint) {
  const float amount = (TimeTaken - TotalTime) * 200.0f * (static_cast<float>(vehTier) * 0.25f) *
                       (1.0f + static_cast<float>(TotalCheckPoint) * 0.1f);
  const int paid = coins::WholeCoins(amount);
  PayCoins(paid);
  StartCoroutine(Taxi());
  if (TaxiTimeText) TaxiTimeText->text = std::to_string(paid);
}

void GPUIController::ObjectIsOnAir() { Timers += ql::Time::deltaTime() * 0.1f; }

// Air time pays only in Taxi, on landing: 20 coins a second.
void GPUIController::ObjectIsNotInAir() {
  if (!(Timers > 0.0f) || StoredGameMode() != GameMode::Taxi) return;
  const int paid = coins::WholeCoins(Timers * 2.0f * 100.0f);
  PayCoins(paid);
  StartCoroutine(TaxiTimeOver());
  Timers = 0.0f;
  if (TaxiMissionPassText) TaxiMissionPassText->text = std::to_string(paid);
}

void GPUIController::BaseChallangeReward(int level) { PayCoins(coins::SaturatingMul(level, 4000)); }

// Two payouts within the display time overlap: the first one's hide may cut the second short.
Routine GPUIController::Taxi() {
  if (auto sounds = SoundDelegate::Instance()) sounds->PayoutSound.Raise();
  hud::SetShown(TaxiTimeText.get(), true);
  co_await WaitSeconds{kPayoutShownSeconds};
  hud::SetShown(TaxiTimeText.get(), false);
}

Routine GPUIController::TaxiTimeOver() {
  if (auto sounds = SoundDelegate::Instance()) sounds->PayoutSound.Raise();
  hud::SetShown(TaxiMissionPassText.get(), true);
  co_await WaitSeconds{kPayoutShownSeconds};
  hud::SetShown(TaxiMissionPassText.get(), false);
}
