/*
 * Shows the reward cycle and turns button presses into claims, coins and test-clock changes. Awake
 * finds the DailyRewards component, OnEnable subscribes to it, and Start builds the cells that
 * UpdateUI, RefreshCells and SnapToReward work on. Each frame Update ticks the clock and either
 * refreshes the countdown or, once that runs out, switches the window to claiming. A claim travels
 * from the button through DailyRewards::ClaimPrize back into OnClaimPrize, which opens the popup
 * and pays. The flag readyToClaim holds the countdown still while a reward waits.
 */
#include "menu/daily_rewards_interface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "ads/ads_controller.h"
#include "core/game_constants.h"
#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

using namespace ql;
using dailytime::Span;

QL_REGISTER_COMPONENT(DailyRewardsInterface) {
  t.Field("canvas", &DailyRewardsInterface::canvas);
  t.Field("dailyRewardTemplate", &DailyRewardsInterface::dailyRewardTemplate);
  t.Field("dailyRewardsGroup", &DailyRewardsInterface::dailyRewardsGroup);
  t.Field("scrollRect", &DailyRewardsInterface::scrollRect);
  t.Field("buttonClaim", &DailyRewardsInterface::buttonClaim);
  t.Field("buttonClose", &DailyRewardsInterface::buttonClose);
  t.Field("buttonCloseWindow", &DailyRewardsInterface::buttonCloseWindow);
  t.Field("textTimeDue", &DailyRewardsInterface::textTimeDue);
  t.Field("panelReward", &DailyRewardsInterface::panelReward);
  t.Field("textReward", &DailyRewardsInterface::textReward);
  t.Field("imageReward", &DailyRewardsInterface::imageReward);
  t.Field("buttonCloseReward", &DailyRewardsInterface::buttonCloseReward);
  t.Field("CoinsText", &DailyRewardsInterface::CoinsText);
  t.Field("isDebug", &DailyRewardsInterface::isDebug);
  t.Field("panelDebug", &DailyRewardsInterface::panelDebug);
  t.Field("buttonAdvanceDay", &DailyRewardsInterface::buttonAdvanceDay);
  t.Field("buttonAdvanceHour", &DailyRewardsInterface::buttonAdvanceHour);
  t.Field("buttonReset", &DailyRewardsInterface::buttonReset);
  t.Field("buttonReloadScene", &DailyRewardsInterface::buttonReloadScene);
  t.Field("dailyRewardsUI", &DailyRewardsInterface::dailyRewardsUI);
  t.Field("readyToClaim", &DailyRewardsInterface::readyToClaim);

  t.Method("UpdateUI", &DailyRewardsInterface::UpdateUI);
  t.Method("SnapToReward", &DailyRewardsInterface::SnapToReward);
  t.Method("OnClaimPrize", &DailyRewardsInterface::OnClaimPrize);
}

namespace {

constexpr Span kHour = std::chrono::hours(1);
constexpr Span kDay = std::chrono::hours(24);

// This helper and the ones below pass over an unset reference, so a layout may leave parts out.
void SetShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}
void SetShown(const Ref<Button>& button, bool shown) {
  if (button) button->gameObject().SetActive(shown);
}
void SetText(const Ref<Text>& label, std::string text) {
  if (label) label->text = std::move(text);
}
void OnClick(const Ref<Button>& button, Component* owner, std::function<void()> action) {
  if (button) button->AddListener(std::move(action), owner);
}

// The sum is taken in 64 bits and then clamped: 2147483600 plus 750 gives 2147483647 instead of
// wrapping to a negative balance.
int SaturatingAdd(int a, int b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void DailyRewardsInterface::Awake() {
  ShowFirstTimeOnly();
  // Looked up before OnEnable, which subscribes to it and does nothing while it is null.
  dailyRewards = GetComponent<DailyRewards>();
  QL_ERR_FAIL_COND(!dailyRewards, Str("DailyRewardsInterface on ", gameObject().path(),
                                      " needs the DailyRewards component on the same object"));
}

void DailyRewardsInterface::ShowFirstTimeOnly() {
  const std::string& shownKey = GameConstants::IsfirsttimeReward;
  if (PlayerPrefs::GetInt(shownKey) == 0) {
    SetShown(canvas, true);
    // Written at once, so the next Awake, even after a scene reload, reads 1 and keeps the window
    // hidden.
    PlayerPrefs::SetInt(shownKey, 1);
  } else {
    SetShown(canvas, false);
  }
}

void DailyRewardsInterface::OnEnable() {
  if (!dailyRewards) return;
  // ListenerList does not filter duplicates. Without the matching Remove in OnDisable, enabling
  // the window again would add a second entry and one claim would pay twice.
  dailyRewards->onClaimPrize.Add(this, [this](int day) { OnClaimPrize(day); });
  dailyRewards->onInitialize.Add(this, [this](bool error, const std::string& message) { OnInitialize(error, message); });
}

void DailyRewardsInterface::OnDisable() {
  if (!dailyRewards) return;
  dailyRewards->onClaimPrize.Remove(this);
  dailyRewards->onInitialize.Remove(this);
}

void DailyRewardsInterface::Start() {
  BuildDayCells();
  SetShown(panelDebug, isDebug);
  SetShown(buttonClose, false);
  BindButtons();
  // onInitialize can arrive before the cells exist, and UpdateUI then finds no day to claim. This
  // call settles the window with the cells in place.
  UpdateUI();
}

void DailyRewardsInterface::BuildDayCells() {
  if (!dailyRewards) return;
  QL_ERR_FAIL_COND(!dailyRewardTemplate || !dailyRewardsGroup,
                   Str("DailyRewardsInterface on ", gameObject().path(),
                       ": set 'dailyRewardTemplate' and 'dailyRewardsGroup' to lay out the days"));
  const int days = static_cast<int>(dailyRewards->rewards.size());
  for (int day = 1; day <= days; ++day) {
    Ref<GameObject> copy = Instantiate(dailyRewardTemplate->gameObject(), dailyRewardsGroup.get());
    copy->transform().SetLocalScale(glm::vec3(1.0f));
    copy->SetActive(true);
    Ref<DailyRewardUI> cell = copy->GetComponent<DailyRewardUI>();
    cell->day = day;
    cell->reward = dailyRewards->GetReward(day);
    cell->Initialize();
    // Appending in day order puts day n at index n - 1, which SnapToReward relies on.
    dailyRewardsUI.push_back(cell);
  }
}

void DailyRewardsInterface::BindButtons() {
  OnClick(buttonClaim, this, [this] { ClaimReward(); });
  OnClick(buttonCloseReward, this, [this] { CloseRewardPopup(); });
  OnClick(buttonClose, this, [this] { CloseWindow(); });
  OnClick(buttonCloseWindow, this, [this] { CloseWindow(); });
  OnClick(buttonAdvanceDay, this, [this] { AdvanceDebugTime(kDay); });
  OnClick(buttonAdvanceHour, this, [this] { AdvanceDebugTime(kHour); });
  OnClick(buttonReset, this, [this] { ResetDebugTime(); });
  OnClick(buttonReloadScene, this, [this] { ReloadScene(); });
}

void DailyRewardsInterface::OnInitialize(bool error, const std::string& errorMessage) {
  if (error) {
    Log::Warning(Str("DailyRewards: the clock could not be read: ", errorMessage));
    return;
  }
  UpdateUI();
  SnapToReward();
  CheckTimeDifference();
}

// ---- Every frame -------------------------------------------------------------------------------

void DailyRewardsInterface::Update() {
  if (!dailyRewards) return;
  // DailyRewards does not tick itself: without this call its clock would stand still between
  // device reads. It comes first so that the countdown below uses this frame's time.
  dailyRewards->TickTime();
  CheckTimeDifference();
}

void DailyRewardsInterface::CheckTimeDifference() {
  // While a reward waits, the label keeps the claim text set by UpdateUI, and the window is not
  // rebuilt each frame.
  if (readyToClaim || !dailyRewards) return;
  const Span timeLeft = dailyRewards->GetTimeDifference();
  if (timeLeft.count() <= 0) {
    // UpdateUI sets this flag again from what it finds, so it stays true only if a cell exists for
    // the due day.
    readyToClaim = true;
    UpdateUI();
    SnapToReward();
    return;
  }
  SetText(textTimeDue, "Come back in " + CountdownText(timeLeft) + " for your next reward");
}

std::string DailyRewardsInterface::CountdownText(Span timeLeft) {
  // Fractions of a second are dropped. 18429 seconds split into 5 hours, 7 minutes and 9 seconds,
  // shown as 05:07:09.
  const int64_t totalSeconds = std::chrono::duration_cast<std::chrono::seconds>(timeLeft).count();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(totalSeconds / 3600 % 24),
                static_cast<int>(totalSeconds / 60 % 60), static_cast<int>(totalSeconds % 60));
  return text;
}

// ---- The window --------------------------------------------------------------------------------

void DailyRewardsInterface::UpdateUI() {
  if (!dailyRewards) return;
  dailyRewards->CheckRewards();
  RefreshCells();
  // A reward counts as due only if one of the cells stands for its day, so the claim button does
  // not appear for a day the window cannot show.
  const bool due = dailyRewards->availableReward >= 1 &&
                   std::any_of(dailyRewardsUI.begin(), dailyRewardsUI.end(), [&](const Ref<DailyRewardUI>& cell) {
                     return cell && cell->day == dailyRewards->availableReward;
                   });
  if (due) {
    SetShown(buttonClaim, true);
    SetShown(buttonClose, false);
    SnapToReward();
    SetText(textTimeDue, "You can claim your reward!");
  } else {
    SetShown(buttonClaim, false);
    SetShown(buttonClose, true);
  }
  readyToClaim = due;
}

void DailyRewardsInterface::RefreshCells() {
  for (const Ref<DailyRewardUI>& cell : dailyRewardsUI) {
    if (!cell) continue;
    // The available day is tested first because it is also greater than lastReward. With
    // lastReward 2 and availableReward 3, days 1 and 2 are claimed, day 3 is available and day 4
    // onwards is not yet. An availableReward of 0 matches no cell, since days start at 1.
    if (cell->day == dailyRewards->availableReward)
      cell->state = DailyRewardState::UNCLAIMED_AVAILABLE;
    else if (cell->day > dailyRewards->lastReward)
      cell->state = DailyRewardState::UNCLAIMED_UNAVAILABLE;
    else
      cell->state = DailyRewardState::CLAIMED;
    cell->Refresh();
  }
}

void DailyRewardsInterface::SnapToReward() {
  if (!dailyRewards || !scrollRect || !dailyRewardsGroup || dailyRewardsUI.empty()) return;
  if (Ref<VerticalLayoutGroup> layout = dailyRewardsGroup->GetComponent<VerticalLayoutGroup>()) layout->ForceUpdateLayout();
  // The next day to claim; past the end of the list, the last one.
  const size_t index = std::min<size_t>(static_cast<size_t>(std::max(dailyRewards->lastReward, 0)), dailyRewardsUI.size() - 1);
  const Ref<DailyRewardUI>& cell = dailyRewardsUI[index];
  if (!cell) return;
  // The third of seven children has two above it and gives 1 - 2/7, about 0.71. Other children of
  // the group count as well.
  const float cellsAbove = static_cast<float>(cell->gameObject().siblingIndex());
  const float cells = static_cast<float>(dailyRewardsGroup->childCount());
  // The cells run from the top, where the vertical position is 1.
  scrollRect->SetVerticalNormalizedPosition(1.0f - cellsAbove / cells);
}

// ---- Buttons -----------------------------------------------------------------------------------

void DailyRewardsInterface::ClaimReward() {
  // The popup and the coins are handled inside this call, through OnClaimPrize. It also re-checks
  // the cycle before returning, so UpdateUI can draw the day as claimed.
  dailyRewards->ClaimPrize();
  readyToClaim = false;
  UpdateUI();
}

void DailyRewardsInterface::CloseRewardPopup() {
  SetShown(panelReward, false);
  SetShown(canvas, dailyRewards && dailyRewards->keepOpen);
}

void DailyRewardsInterface::CloseWindow() { SetShown(canvas, false); }

void DailyRewardsInterface::AdvanceDebugTime(Span span) {
  // The offset changes in memory and is stored only with a claim. One day added right after a
  // claim makes the next reward due; two days end the streak.
  dailyRewards->debugTime += span;
  UpdateUI();
}

void DailyRewardsInterface::ResetDebugTime() {
  dailyRewards->Reset();
  // With the flag down, the next Update sees a countdown long expired and calls UpdateUI, which
  // offers day 1 again.
  readyToClaim = false;
}

void DailyRewardsInterface::ReloadScene() { SceneManager::LoadScene(SceneManager::activeSceneName()); }

// ---- Paying ------------------------------------------------------------------------------------

void DailyRewardsInterface::OnClaimPrize(int day) {
  ShowRewardPopup(day);
  // Day 1 reports before it pays, the others after; both land in the same frame.
  if (day == 1) {
    SendRewardEvent(day);
    PayCoins(day);
  } else {
    PayCoins(day);
    SendRewardEvent(day);
  }
}

void DailyRewardsInterface::ShowRewardPopup(int day) {
  SetShown(panelReward, true);
  // The reference stays valid even for a day outside the cycle, because GetReward then returns a
  // static empty entry.
  const Reward& reward = dailyRewards->GetReward(day);
  if (imageReward) imageReward->sprite = reward.sprite;
  SetText(textReward, reward.reward >= 1 ? Str("You got ", reward.reward, " ", reward.unit, "!")
                                         : Str("You got ", reward.unit, "!"));
}

int DailyRewardsInterface::CoinsForDay(int day) {
  if (day < 1 || day > kLastPayingDay) return 0;
  return kCoinsPerDay * day;
}

void DailyRewardsInterface::PayCoins(int day) {
  // Day 3 adds 450 to the stored balance. A day that pays nothing adds 0, and the balance is still
  // written and shown.
  const int balance = SaturatingAdd(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0), CoinsForDay(day));
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, balance);
  SetText(CoinsText, std::to_string(balance));
}

void DailyRewardsInterface::SendRewardEvent(int day) {
  // The same bounds as in CoinsForDay, so an event goes out just for the days that pay.
  if (day < 1 || day > kLastPayingDay) return;
  if (Ref<AdsController> ads = AdsController::Instance)
    ads->LogEvent("Reward_Given_" + std::to_string(day), "DailyRewards", "Rwards", 0);
}
