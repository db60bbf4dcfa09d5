// The rewards a player earns by watching a video (more fuel or more time after a failure, a coin
// bonus after a win), each paid at most once per level, and the rate-us prompt.
#include <limits>
#include <utility>

#include "ads/ads_controller.h"
#include "core/game_delegates.h"
#include "hud/gp_ui_controller.h"

#include <limits>
#include "platform/prefs.h"

using namespace ql;

namespace {

constexpr float kVideoRewardSeconds = 15.0f;
constexpr int kDoubleRewardCoins = 100;
constexpr int kRateUsEveryStarts = 5;

void LogReward(const char* name, const char* action, const char* label) {
  if (auto* ads = AdsController::Instance.get()) ads->LogEvent(name, action, label, 0);
}

}  // namespace

// ---- Video rewards -----------------------------------------------------------------------------
// A choice control remembers which offer the player took and asks for a rewarded video; the
// finished video pays it. The marks stay the rewards' own "paid" flags: were the choices to set
// them, as a reward does nothing once its mark is set, no video could ever pay.

void GPUIController::WatchVideoForFuel() { ChooseOffer(Offer::Fuel); }
void GPUIController::WatchVideoForTime() { ChooseOffer(Offer::Time); }
void GPUIController::WatchVideoForDoubleReward() { ChooseOffer(Offer::DoubleReward); }

void GPUIController::ChooseOffer(Offer offer) {
  // A reward already paid in this level is not offered again: no advert for nothing.
  const bool paid = (offer == Offer::Fuel && isFuelVideo) || (offer == Offer::Time && isTimeVideo) ||
                    (offer == Offer::DoubleReward && isDoubleRewardVideo);
  if (paid) {
    ShowVideoOffers();
    return;
  }
  chosenOffer_ = offer;
  AdsController* ads = AdsController::Instance.get();
  if (!ads) return;
  Ref<GPUIController> self(this);
  if (!ads->ShowRewardedVideoFor(*this, [self] {
        if (GPUIController* hud = self.get()) hud->RewardedVideoComplete();
      }))
    chosenOffer_ = Offer::None;  // no video to watch: nothing is owed
}

void GPUIController::RewardedVideoComplete() {
  const Offer chosen = std::exchange(chosenOffer_, Offer::None);
  if (chosen == Offer::Fuel) FuelVideoReward();
  else if (chosen == Offer::Time) TimeVideoReward();
  else if (chosen == Offer::DoubleReward) DoubleVideoReward();
}

void GPUIController::FuelVideoReward() {
  if (isFuelVideo) return;
  isFuelVideo = true;
  hud::SetShown(levelFailDialog, false);
  hud::SetShown(gameControls, true);
  showFuelBar(kVideoRewardSeconds);
  initFuelBar();
  oneScreenTrue = false;  // a later failure shows its banner and the dialog again
  failReason_.clear();
  ShowVideoOffers();
  manageTimeScale(1.0f);
  LogReward("Video_Reward_For_Extra_Fuel", "FuelVideoReward", "FuelReward");
}

void GPUIController::TimeVideoReward() {
  if (isTimeVideo) return;
  isTimeVideo = true;
  hud::SetShown(levelFailDialog, false);
  hud::SetShown(gameControls, true);
  showTimerBar(kVideoRewardSeconds);
  initTimer();
  oneScreenTrue = false;
  failReason_.clear();
  ShowVideoOffers();
  manageTimeScale(1.0f);
  LogReward("Video_Reward_For_Extra_Time", "TimeVideoReward", "TimeReward");
}

void GPUIController::DoubleVideoReward() {
  if (isDoubleRewardVideo) return;
  isDoubleRewardVideo = true;
  ShowVideoOffers();
  GameDelegates::Instance()->ManageCoinBar.Raise(kDoubleRewardCoins);
  LogReward("Video_Reward_For_2x", "DoubleVideoReward", "DoubleReward");
}

// ---- Rate-us prompt ----------------------------------------------------------------------------

// Every gameplay start counts, restarts included, until the player declines for good.
void GPUIController::CountStartForRateUs() {
  if (PlayerPrefs::GetInt(PrefKeys::kRateNever, 0) != 0) return;
  // The count stops at the largest int rather than overflowing; the store may hold anything.
  const int count = PlayerPrefs::GetInt(PrefKeys::kRateCount, 0);
  PlayerPrefs::SetInt(PrefKeys::kRateCount, count < std::numeric_limits<int>::max() ? count + 1 : count);
  if (PlayerPrefs::GetInt(PrefKeys::kRateCount, 1) % kRateUsEveryStarts == 0) ShowRateUsDialog();
}

void GPUIController::ShowRateUsDialog() { hud::SetShown(rateUsDialog, true); }
void GPUIController::RateUsClicked() { hud::SetShown(rateUsDialog, false); }

void GPUIController::RateNeverClicked() {
  PlayerPrefs::SetInt(PrefKeys::kRateNever, 1);
  hud::SetShown(rateUsDialog, false);
}

void GPUIController::RemindMeLaterClicked() { hud::SetShown(rateUsDialog, false); }
