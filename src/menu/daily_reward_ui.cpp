/*
 * Fills a reward cell from its own fields. Initialize writes the day, the reward text and the
 * picture, while Refresh sets the overlay from the state, so it has to be called again after the
 * state changes. Scene references that are not set are skipped.
 */
#include "menu/daily_reward_ui.h"

#include <string>

using namespace ql;

QL_REGISTER_COMPONENT(DailyRewardUI) {
  t.Field("day", &DailyRewardUI::day);
  t.Field("reward", &DailyRewardUI::reward);
  t.Field("state", &DailyRewardUI::state);
  t.Field("showRewardName", &DailyRewardUI::showRewardName);
  t.Field("textDay", &DailyRewardUI::textDay);
  t.Field("textReward", &DailyRewardUI::textReward);
  t.Field("imageReward", &DailyRewardUI::imageReward);
  t.Field("imageRewardBackground", &DailyRewardUI::imageRewardBackground);
  t.Field("ImageLock", &DailyRewardUI::ImageLock);
  t.Field("ImageClaim", &DailyRewardUI::ImageClaim);

  t.Method("Initialize", &DailyRewardUI::Initialize);
  t.Method("Refresh", &DailyRewardUI::Refresh);
}

void DailyRewardUI::Initialize() {
  if (textDay) textDay->text = "Day " + std::to_string(day);
  if (textReward) textReward->text = RewardText();
  if (imageReward) imageReward->sprite = reward.sprite;
}

// A reward without an amount (a vehicle, say) is known by its name alone.
std::string DailyRewardUI::RewardText() const {
  if (reward.reward < 1) return reward.unit;
  // An amount of 500 with the unit "coins" gives "500", or "500 coins" when showRewardName is set.
  std::string text = std::to_string(reward.reward);
  if (showRewardName) text += " " + reward.unit;
  return text;
}

void DailyRewardUI::Refresh() {
  switch (state) {
    case DailyRewardState::UNCLAIMED_AVAILABLE:
      // A day that can be claimed now has no overlay, so a lock shown earlier goes away.
      if (imageRewardBackground) imageRewardBackground->gameObject().SetActive(false);
      break;
    case DailyRewardState::UNCLAIMED_UNAVAILABLE:
      ShowOverlay(ImageLock, true);
      break;
    case DailyRewardState::CLAIMED:
      // The claim picture takes the size the overlay already has, while the lock picture resizes
      // it.
      ShowOverlay(ImageClaim, false);
      break;
  }
}

void DailyRewardUI::ShowOverlay(const std::shared_ptr<const Sprite>& picture, bool naturalSize) {
  if (!imageRewardBackground) return;
  imageRewardBackground->sprite = picture;
  // Must follow the sprite assignment, because the native size is that of the current sprite.
  if (naturalSize) imageRewardBackground->SetNativeSize();
  imageRewardBackground->gameObject().SetActive(true);
}
