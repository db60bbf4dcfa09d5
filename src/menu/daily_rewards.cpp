/*
 * Works out which day of the reward streak may be claimed by comparing the stored claim time with
 * the adjusted clock. Start reads the clock, restores the test offset, runs CheckRewards and then
 * tells the listeners. CheckRewards rebuilds availableReward and lastReward from the preferences
 * on each call and writes nothing back, so it may run as often as needed. ClaimPrize raises
 * onClaimPrize, stores the claim and checks again.
 */
#include "menu/daily_rewards.h"

#include <cstdlib>

#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/prefs.h"

using namespace ql;
using dailytime::Span;

namespace {
constexpr Span kHour = std::chrono::hours(1);
// A fixed 24 hours rather than a calendar day: a claim made at 23:00 is not renewed at midnight.
constexpr Span kDay = std::chrono::hours(24);
}  // namespace

QL_REGISTER_COMPONENT(DailyRewards) {
  // The clock and the cycle are ready before the window that shows them builds its cells.
  t.Order(-1);
  t.Field("isSingleton", &DailyRewards::isSingleton);
  t.Field("errorMessage", &DailyRewards::errorMessage);
  t.Field("isErrorConnect", &DailyRewards::isErrorConnect);
  t.Field("maxRetries", &DailyRewards::maxRetries);
  t.Field("isInitialized", &DailyRewards::isInitialized);
  t.Field("rewards", &DailyRewards::rewards);
  t.Field("availableReward", &DailyRewards::availableReward);
  t.Field("lastReward", &DailyRewards::lastReward);
  t.Field("keepOpen", &DailyRewards::keepOpen);

  t.Method("CheckRewards", &DailyRewards::CheckRewards);
  t.Method("ClaimPrize", &DailyRewards::ClaimPrize);
  t.Method("Reset", &DailyRewards::Reset);
  t.Method("TickTime", &DailyRewards::TickTime);
}

void DailyRewards::Start() {
  InitializeDate();
  if (isErrorConnect) {
    onInitialize.Raise(true, errorMessage);
    return;
  }
  // CheckRewards measures with this offset, and the stored claim time includes it, so it has to be
  // restored first.
  debugTime = PlayerPrefs::GetInt(PrefKeys::kDebugTime, 0) * kHour;
  CheckRewards();
  onInitialize.Raise(false, "");
}

// Leaving and coming back both re-check the cycle; the way back first catches up with the
// device clock, which ran on while the app was away.
void DailyRewards::OnApplicationPause(bool paused) {
  if (!paused) RefreshTime();
  CheckRewards();
}

void DailyRewards::CheckRewards() {
  const std::string stored = PlayerPrefs::GetString(PrefKeys::kLastRewardTime);
  lastReward = PlayerPrefs::GetInt(PrefKeys::kLastReward);
  if (stored.empty() || !ReadLastRewardTime(stored)) {
    availableReward = 1;
    return;
  }
  // A clock set back counts like the same time forward.
  const Span elapsed = dailytime::Between(lastRewardTime, AdjustedNow());
  // The division drops the part day: 30 hours count as 1, and 48 hours as 2, which ends the
  // streak.
  AdvanceCycle(std::llabs(elapsed.count()) / kDay.count());
}

// An unreadable claim time counts as no claim at all: day 1 of a new streak is due.
bool DailyRewards::ReadLastRewardTime(const std::string& stored) {
  LocalTime parsed;
  if (Device::ParseIsoTime(stored, parsed)) {
    lastRewardTime = parsed;
    return true;
  }
  Log::Warning(Str("DailyRewards: \"", PrefKeys::kLastRewardTime, "\" holds '", CutForLog(stored),
                   "', which is no claim time; the streak starts over at day 1"));
  lastReward = 0;
  return false;
}

void DailyRewards::AdvanceCycle(long long daysSinceClaim) {
  if (daysSinceClaim == 0) {
    availableReward = 0;
  } else if (daysSinceClaim == 1) {
    // In a cycle of seven, a claim of day 7 is followed by day 1, and one of day 3 by day 4.
    if (lastReward == static_cast<int>(rewards.size())) {
      availableReward = 1;
      lastReward = 0;
    } else {
      availableReward = lastReward + 1;
    }
  } else {
    availableReward = 1;
    lastReward = 0;
  }
}

void DailyRewards::ClaimPrize() {
  if (availableReward >= 1) {
    // Listeners run while the preferences still hold the previous claim. The CheckRewards at the
    // end then finds zero days elapsed and clears availableReward, so a second call raises
    // nothing.
    onClaimPrize.Raise(availableReward);
    PlayerPrefs::SetInt(PrefKeys::kLastReward, availableReward);
    PlayerPrefs::SetString(PrefKeys::kLastRewardTime, Device::FormatIsoTime(AdjustedNow()));
    PlayerPrefs::SetInt(PrefKeys::kDebugTime, static_cast<int>(debugTime / kHour));
  }
  CheckRewards();
}

const Reward& DailyRewards::GetReward(int day) const {
  static const Reward none;
  QL_ERR_FAIL_COND_V(day < 1 || day > static_cast<int>(rewards.size()), none,
                     Str("DailyRewards on ", gameObject().path(), ": no day ", day, " in a cycle of ", rewards.size(),
                         " rewards"));
  return rewards[static_cast<size_t>(day - 1)];
}

Span DailyRewards::GetTimeDifference() const {
  // A claim made 5 hours ago gives -5 + 24, so 19 hours remain.
  return dailytime::Between(AdjustedNow(), lastRewardTime) + kDay;
}

void DailyRewards::Reset() {
  PlayerPrefs::DeleteKey(PrefKeys::kLastReward);
  PlayerPrefs::DeleteKey(PrefKeys::kLastRewardTime);
  PlayerPrefs::DeleteKey(PrefKeys::kDebugTime);
  debugTime = Span(0);
  // So far back that GetTimeDifference turns negative at once; availableReward keeps its old value
  // until the next CheckRewards.
  lastRewardTime = dailytime::kEarliest;
}
