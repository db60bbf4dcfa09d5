#pragma once
// The daily-reward window: one cell per day of the cycle, the claim button while a reward is
// due, the countdown to the next one, the reward popup that pays the coins, and a test panel.
//
// The window opens by itself once per installation; later the main menu opens it. The
// component sits on an object that stays active while the window (`canvas`) is hidden, so the
// clock and the countdown keep running.
#include <string>
#include <vector>

#include "menu/daily_reward_ui.h"
#include "menu/daily_rewards.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/ui.h"

class DailyRewardsInterface : public ql::Component {
  QL_COMPONENT(DailyRewardsInterface)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> canvas;  // the window
  ql::Ref<DailyRewardUI> dailyRewardTemplate;  // copied once per day; kept hidden itself
  ql::Ref<ql::GameObject> dailyRewardsGroup;
  ql::Ref<ql::ScrollRect> scrollRect;
  ql::Ref<ql::Button> buttonClaim;
  ql::Ref<ql::Button> buttonClose;
  ql::Ref<ql::Button> buttonCloseWindow;
  ql::Ref<ql::Text> textTimeDue;
  ql::Ref<ql::GameObject> panelReward;
  ql::Ref<ql::Text> textReward;
  ql::Ref<ql::Image> imageReward;
  ql::Ref<ql::Button> buttonCloseReward;
  ql::Ref<ql::Text> CoinsText;
  bool isDebug = false;
  ql::Ref<ql::GameObject> panelDebug;
  ql::Ref<ql::Button> buttonAdvanceDay;
  ql::Ref<ql::Button> buttonAdvanceHour;
  ql::Ref<ql::Button> buttonReset;
  ql::Ref<ql::Button> buttonReloadScene;

  std::vector<ql::Ref<DailyRewardUI>> dailyRewardsUI;  // the cells, in day order
  ql::Ref<DailyRewards> dailyRewards;
  bool readyToClaim = false;

  // Days 1 to 5 pay this many coins per day of the streak (150 on day 1, 750 on day 5); any
  // other day pays nothing and is not reported, whatever its cell shows.
  static constexpr int kCoinsPerDay = 150;
  static constexpr int kLastPayingDay = 5;
  static int CoinsForDay(int day);
  // "05:07:09" from the hours, minutes and seconds of a span.
  static std::string CountdownText(dailytime::Span timeLeft);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

  void UpdateUI();
  void SnapToReward();
  void OnClaimPrize(int day);
  void OnInitialize(bool error, const std::string& errorMessage);

 private:
  void ShowFirstTimeOnly();
  void BuildDayCells();
  void BindButtons();
  void RefreshCells();
  void CheckTimeDifference();

  void ClaimReward();
  void CloseRewardPopup();
  void CloseWindow();
  void AdvanceDebugTime(dailytime::Span span);
  void ResetDebugTime();
  void ReloadScene();

  void ShowRewardPopup(int day);
  void PayCoins(int day);
  void SendRewardEvent(int day);
};
