#include "menu/daily_rewards_core.h"

#include <cmath>

#include "platform/launch_reset.h"
#include "platform/time.h"

using namespace ql;

Ref<DailyRewardsCore> DailyRewardsCore::_instance;

namespace {

// Each launch starts with no instance; a handle left from the previous one could name a
// different object of the new world.
[[maybe_unused]] const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] { DailyRewardsCore::_instance = {}; });

}  // namespace

void DailyRewardsCore::Awake() {
  if (isSingleton) DontDestroyOnLoad(&gameObject());
  if (!_instance) {
    _instance = this;
  } else if (_instance.get() != this) {
    Destroy(&gameObject());
  }
}

void DailyRewardsCore::InitializeDate() {
  RefreshTime();
  isInitialized = true;
}

void DailyRewardsCore::RefreshTime() {
  now = Device::Now();
  tickRemainderMicros_ = 0.0;
}

void DailyRewardsCore::TickTime() {
  if (!isInitialized) return;
  // Whole microseconds move the clock and the rest is carried, so hours of frames do not drift.
  tickRemainderMicros_ += static_cast<double>(Time::unscaledDeltaTime()) * 1e6;
  const double whole = std::floor(tickRemainderMicros_);
  now.unixMicros += static_cast<int64_t>(whole);
  tickRemainderMicros_ -= whole;
}
