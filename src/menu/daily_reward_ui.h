#pragma once
// One day's cell in the daily-reward window: the day, the reward's amount and picture, and an
// overlay that shows whether the day is locked or already claimed.
#include <memory>

#include "menu/reward.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/ui.h"

enum class DailyRewardState { UNCLAIMED_AVAILABLE = 0, UNCLAIMED_UNAVAILABLE = 1, CLAIMED = 2 };
QL_ENUM_NAMES(DailyRewardState, "UNCLAIMED_AVAILABLE", "UNCLAIMED_UNAVAILABLE", "CLAIMED")

class DailyRewardUI : public ql::Component {
  QL_COMPONENT(DailyRewardUI)
 public:
  int day = 0;
  Reward reward;
  DailyRewardState state = DailyRewardState::UNCLAIMED_UNAVAILABLE;
  bool showRewardName = false;

  // Scene data.
  ql::Ref<ql::Text> textDay;
  ql::Ref<ql::Text> textReward;
  ql::Ref<ql::Image> imageReward;
  ql::Ref<ql::Image> imageRewardBackground;  // the overlay
  std::shared_ptr<const ql::Sprite> ImageLock;
  std::shared_ptr<const ql::Sprite> ImageClaim;

  void Initialize();
  void Refresh();

 private:
  std::string RewardText() const;
  void ShowOverlay(const std::shared_ptr<const ql::Sprite>& picture, bool naturalSize);
};
