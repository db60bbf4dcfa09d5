#pragma once
// The daily-reward cycle: which day may be claimed now, and the claim itself.
//
// A reward is due 24 hours after the last claim; the player then has another 24 hours to claim
// it before the streak starts over at day 1. After the last day of the cycle it starts over too.
// The claim state lives only in "LastReward", "LastRewardTime" and "DebugTime".
#include <string>
#include <vector>

#include "menu/daily_rewards_core.h"
#include "menu/reward.h"
#include "platform/reflection.h"

class DailyRewards : public DailyRewardsCore {
  QL_COMPONENT(DailyRewards)
 public:
  std::vector<Reward> rewards;  // scene data, in day order: the cycle
  ql::LocalTime lastRewardTime = dailytime::kEarliest;
  int availableReward = 0;  // the day that may be claimed now, 1-based; 0: none is due
  int lastReward = 0;       // the last day claimed; 0: none in this streak
  bool keepOpen = true;     // the window stays open once the reward popup closes
  ListenerList<int /*day*/> onClaimPrize;
  dailytime::Span debugTime{0};  // the test panel's offset on the clock

  void Start() override;
  void OnApplicationPause(bool paused) override;

  void CheckRewards();
  void ClaimPrize();
  // The entry of a 1-based day; an empty one, with a logged error, for a day outside the cycle.
  const Reward& GetReward(int day) const;
  // Until 24 hours after the last claim on the adjusted clock; negative once a reward is due.
  dailytime::Span GetTimeDifference() const;
  void Reset();

 private:
  ql::LocalTime AdjustedNow() const { return dailytime::Plus(now, debugTime); }
  bool ReadLastRewardTime(const std::string& stored);
  void AdvanceCycle(long long daysSinceClaim);
};
