#pragma once
// The front end's first screen: first-run defaults, the coin balance, the return to a level grid
// after a completed level, and the main menu's buttons.
#include <array>
#include <string>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/ui.h"

class MainMenuController : public ql::Component {
  QL_COMPONENT(MainMenuController)
 public:
  // The main menu that started last; it outlives its scene as a dead handle.
  static ql::Ref<MainMenuController> mmh;

  // Scene data.
  ql::Ref<ql::GameObject> ModeSelectionCanvas;  // carries the ModeSelected with the level grids
  ql::Ref<ql::GameObject> SettingScreen;
  ql::Ref<ql::GameObject> DailyRewardPanel;
  ql::Ref<ql::Text> mmmyCoinsTxt;
  ql::Ref<ql::AudioSource> buttonSound;
  ql::Ref<ql::GameObject> timeTrialObject;
  ql::Ref<ql::GameObject> offroadmission;

  bool once = false;  // the back key was seen within the last two seconds

  struct Default {
    const char* key;
    int value;
  };
  // Written on the very first start, in this order.
  static const std::array<Default, 18> kFirstRunDefaults;
  static constexpr int kCoinsShownWhenAbsent = 100;
  static constexpr float kBackKeyLatchSeconds = 2.0f;

  void Awake() override;
  void Start() override;
  void Update() override;

  void PlayButtonClicked();
  void SettingButtonClicked();
  void CloseSettings();
  void DailyReward();
  void RewardVideo();
  void TimeTrialMode();
  void RateUsButtonClicked();
  void PolicyButton();
  void FbButton();
  void UtubeButton();
  void MoreGames();

 private:
  void ReturnToLevelGrid();
  void ShowCoins(int balance);
  void WriteFirstRunDefaults();
  void ListenForRewardedCoins();
  ql::Routine ReleaseBackKey();
  void Click();
};
