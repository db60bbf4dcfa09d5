#pragma once
// The heads-up display and every dialog of a gameplay level: the objective dialog and the start
// countdown, the level timer and the bars, the coin balance, counters and payouts, the
// level-complete, level-failed and pause dialogs with the ways out of a level, and the
// rewarded-video offers and the rate-us prompt.
//
// One lives in each gameplay scene (prefab "hud"). It hears the level through the GameDelegates
// hub; the level controller, the pick-ups and the rider reach it through `instaces`.
#include <memory>
#include <string>

#include "core/pref_keys.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/minimap.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/ui.h"

class LevelController;

class GPUIController : public ql::Component {
  QL_COMPONENT(GPUIController)
 public:
  // The HUD of the loaded gameplay scene.
  static ql::Ref<GPUIController> instaces;

  // ---- Scene data: set-up and level start ----
  ql::Ref<ql::GameObject> map_canvas;
  ql::Ref<ql::MiniMap> miniMap;
  ql::Ref<ql::AudioSource> bgSound;
  ql::Ref<ql::GameObject> CutSceneObj;
  ql::Ref<ql::GameObject> objectiveDialog;  // child 1 / child 0: the objective text
  ql::Ref<ql::GameObject> pauseDialog;
  ql::Ref<ql::GameObject> rateUsDialog;
  ql::Ref<ql::GameObject> levelFailDialog;
  ql::Ref<ql::GameObject> levelCompleteDialog;
  ql::Ref<ql::GameObject> loadingScreenDialog;
  ql::Ref<ql::GameObject> gameControls;
  ql::Ref<ql::Text> CounterText;
  ql::Ref<ql::Image> soundbtn;
  std::shared_ptr<const ql::Sprite> soundOn;
  std::shared_ptr<const ql::Sprite> soundOff;
  ql::Ref<LevelController> LevelControllerHandler;  // the scene's own when the scene names none

  // ---- Scene data: timer and bars ----
  ql::Ref<ql::GameObject> timer;     // child 0: the time text
  ql::Ref<ql::GameObject> fuelBar;   // child 0: a filled image
  ql::Ref<ql::GameObject> damageBar; // child 0: a filled image
  ql::Ref<ql::GameObject> dangerBar_Deactive;
  ql::Ref<ql::GameObject> dangerBar_Active;
  ql::Ref<ql::GameObject> dangerImageScreen;
  ql::Ref<ql::GameObject> timeOverScreen;
  ql::Ref<ql::GameObject> fuelEndedScreen;

  // ---- Scene data: coins and counters ----
  ql::Ref<ql::GameObject> coinBar;  // child 0: the balance text
  // Child 0: "/" and the total; child 1: the count so far.
  ql::Ref<ql::GameObject> CoinBar_collected;
  ql::Ref<ql::GameObject> RingsBar_collected;
  ql::Ref<ql::GameObject> StuntBar_collected;
  ql::Ref<ql::GameObject> TaskBar_collected;
  ql::Ref<ql::Text> TaxiTimeText;
  ql::Ref<ql::Text> TaxiMissionPassText;

  // ---- Scene data: what the level-end dialogs tell the player (optional) ----
  ql::Ref<ql::Text> levelFailReasonText;  // why the level failed
  ql::Ref<ql::Text> levelEarningsText;    // the coins the level paid, as they come in
  // The video offers' controls, hidden once their reward has been paid in this level.
  ql::Ref<ql::GameObject> videoFuelOffer;
  ql::Ref<ql::GameObject> videoTimeOffer;
  ql::Ref<ql::GameObject> videoDoubleOffer;

  // ---- Level start ----
  int Count = 5;            // start countdown; the rider's airtime counts only once it is <= 0
  float targetTime = 0.0f;  // the level's reference time, fixed at creation
  int Level = 0;            // current level number - 1, written by the level controller

  // ---- Timer and bars ----
  float numOfSecs = 200.0f;  // seconds left; also the full length of the fuel bar
  float numSecDeal = 0.0f;   // seconds left as last counted (0 after a time-out); fuel left
  bool timerStart = false;
  bool fuelStart = false;
  bool oneScreenTrue = false;  // a fail banner has been shown; only a video reward re-arms it
  std::string levelFailType;   // "time" or "fuel"

  // ---- Coins and counters ----
  int totalCoins = 0;
  int coinsCollected = 0;
  int totalRings = 0;
  int RingsCollected = 0;
  int totalstunts = 0;
  int StuntCollected = 0;
  int Total = 0;         // the balance as last written by a payout
  int WholeValue = 0;    // Taxi fares paid in this level
  float Timers = 0.0f;   // a tenth of the seconds in the air since the last paid landing

  // ---- Video offers: set once the reward has been paid in this level ----
  bool isFuelVideo = false;
  bool isTimeVideo = false;
  bool isDoubleRewardVideo = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  // ---- Set-up and level start ----
  void ShowObjectiveDialog(const std::string& levelText);
  void HideObjectiveDialog();
  void Timer();
  void ResetBikeControls();
  void showHideLoadingScreen(bool flag);
  void manageTimeScale(float timeScale);
  void SoundOn();
  void ChangeCamera();

  // ---- Timer and bars ----
  void showTimerBar(float numSec);
  void initTimer();
  void StopAllTimer();
  void showFuelBar(float numSec);
  void initFuelBar();
  void ManageFuelBar();
  void showDamageBar();
  void initDamageBar();
  void showDangerBar();
  void initDangerBar(bool flag);
  void ShowTimeOverScreen();
  void ShowFuelEndedScreen();
  void IncreaseTimer();
  void AddExtraTime();
  void ManageTimerBar(const std::string& timerStr);

  // ---- Coins, counters and payouts ----
  void ShowCoinBar();
  void ManageCoinBar(int val);
  void showCoinsCollectedBar();
  void showRingCollectedBar();
  void showStuntCollectedBar();
  void showTaskBar();
  void TaxiCalculation(float Time, float ActullyTime, int vehclieTier, int NumberCollectable);
  void TaximissionOvergift();
  void TaxiTimeScore();
  void CheckPointMoneyMade(float TotalTime, float TimeTaken, int vehTier, int TotalCheckPoint);
  void ObjectIsOnAir();
  void ObjectIsNotInAir();
  void BaseChallangeReward(int level);

  // ---- Level end and pause ----
  // Why the level is failing, told by whatever ends it ("time", "fuel", "fell", "water",
  // "damage", "busted", "escaped"): the first reason of a level is the one the dialog gives.
  void NoteFailReason(const std::string& reason);
  const std::string& failReason() const { return failReason_; }
  // Once the complete dialog is up the level stays won: later failures change nothing.
  bool IsLevelComplete() const { return levelComplete_; }
  // The failed dialog's line for a reason; empty for none.
  static std::string FailReasonText(const std::string& reason);
  void ShowCompleteDialog();
  void ShowLevelFailDialog();
  void ShowPauseDialog();
  void ResumeGame();
  void NextLevel();
  void RestartLevel();
  void GotoMainMenu();

  // ---- Video offers and rate-us prompt ----
  void WatchVideoForFuel();
  void WatchVideoForTime();
  void WatchVideoForDoubleReward();
  void RewardedVideoComplete();
  void FuelVideoReward();
  void TimeVideoReward();
  void DoubleVideoReward();
  void ShowRateUsDialog();
  void RateUsClicked();
  void RateNeverClicked();
  void RemindMeLaterClicked();

 private:
  // Set-up.
  void CheckSceneReferences() const;
  void ApplyTimeTable();
  void SubscribeToHud();
  void StartLevelTime();
  void ReleaseVehicle();
  void FollowPlayerVehicleOnMap();
  void SetBikeKinematic(bool kinematic);
  ql::Routine resetControls();
  ql::Routine LoadingComplete();

  // Timer.
  void CountDownOneFrame();
  void ShowFailBanner(const char* reason, const ql::Ref<ql::GameObject>& banner);
  ql::Routine HideScreen(ql::Ref<ql::GameObject> banner);

  // Coins.
  void PayCoins(int amount);
  void ShowCollectionCounter(const ql::Ref<ql::GameObject>& bar, int total, int collected);
  ql::Routine Taxi();
  ql::Routine TaxiTimeOver();

  // Level end.
  void StopGameplayMusic();
  void OnTimerOver(const std::string& reason);
  void OnCriminalEscaped();
  void ShowLevelEarnings();
  void ShowMusicState();
  void ShowVideoOffers();
  void WriteUnlockedLevel(GameMode mode);
  void PayModeReward(GameMode mode);
  void AdvanceCurrentLevel(GameMode mode);

  // Rate-us prompt.
  void CountStartForRateUs();

  // The video offer the player took, paid when the video has been watched to its end.
  enum class Offer { None, Fuel, Time, DoubleReward };
  void ChooseOffer(Offer offer);
  Offer chosenOffer_ = Offer::None;

  bool levelComplete_ = false;
  std::string failReason_;
  int coinsAtStart_ = 0;  // the balance when the level started, for what it has paid since
};

// Scene-data helpers shared by the HUD's files.
namespace hud {
// Shows or hides an optional object; a missing one is skipped.
void SetShown(const ql::Ref<ql::GameObject>& object, bool shown);
void SetShown(const ql::Component* component, bool shown);
// The text element carried by child `index` of `parent`; empty (with a logged error naming
// `role`) when the layout is not as the HUD expects.
ql::Ref<ql::Text> ChildText(const ql::Ref<ql::GameObject>& parent, size_t index, const char* role);
ql::Ref<ql::Image> ChildImage(const ql::Ref<ql::GameObject>& parent, size_t index, const char* role);
}  // namespace hud
