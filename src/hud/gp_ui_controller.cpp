// The HUD's set-up, the objective dialog, the level start with its countdown, the loading
// screen, the controls reset, the time scale shared by the dialogs and the music button.
// Timer and bars, coins, level end and video offers live in the other gp_ui_controller_*.cpp.
#include "hud/gp_ui_controller.h"

#include <iterator>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/level_model.h"
#include "core/sound_delegate.h"
#include "level/level_controller.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

Ref<GPUIController> GPUIController::instaces;

QL_REGISTER_COMPONENT(GPUIController) {
  // Before the level controller (-20), whose start-up already asks for the coin and ring
  // counters, and before the bootstrap (-30), which hides the loading screen at its start.
  t.Order(-40);

  t.Field("map_canvas", &GPUIController::map_canvas);
  t.Field("miniMap", &GPUIController::miniMap);
  t.Field("bgSound", &GPUIController::bgSound);
  t.Field("CutSceneObj", &GPUIController::CutSceneObj);
  // ShowObjectiveDialog expects the objective's label at child 0 of this dialog's child 1.
  t.Field("objectiveDialog", &GPUIController::objectiveDialog);
  t.Field("pauseDialog", &GPUIController::pauseDialog);
  t.Field("rateUsDialog", &GPUIController::rateUsDialog);
  t.Field("levelFailDialog", &GPUIController::levelFailDialog);
  t.Field("levelCompleteDialog", &GPUIController::levelCompleteDialog);
  t.Field("loadingScreenDialog", &GPUIController::loadingScreenDialog);
  t.Field("gameControls", &GPUIController::gameControls);
  t.Field("CounterText", &GPUIController::CounterText);
  t.Field("soundbtn", &GPUIController::soundbtn);
  t.Field("soundOn", &GPUIController::soundOn);
  t.Field("soundOff", &GPUIController::soundOff);
  // May be left empty in the scene: Start then looks for the controller itself.
  t.Field("LevelControllerHandler", &GPUIController::LevelControllerHandler);

  t.Field("timer", &GPUIController::timer);
  t.Field("fuelBar", &GPUIController::fuelBar);
  t.Field("damageBar", &GPUIController::damageBar);
  t.Field("dangerBar_Deactive", &GPUIController::dangerBar_Deactive);
  t.Field("dangerBar_Active", &GPUIController::dangerBar_Active);
  t.Field("dangerImageScreen", &GPUIController::dangerImageScreen);
  t.Field("timeOverScreen", &GPUIController::timeOverScreen);
  t.Field("fuelEndedScreen", &GPUIController::fuelEndedScreen);

  t.Field("coinBar", &GPUIController::coinBar);
  t.Field("CoinBar_collected", &GPUIController::CoinBar_collected);
  t.Field("RingsBar_collected", &GPUIController::RingsBar_collected);
  t.Field("StuntBar_collected", &GPUIController::StuntBar_collected);
  t.Field("TaskBar_collected", &GPUIController::TaskBar_collected);
  t.Field("TaxiTimeText", &GPUIController::TaxiTimeText);
  t.Field("TaxiMissionPassText", &GPUIController::TaxiMissionPassText);
  t.Field("levelFailReasonText", &GPUIController::levelFailReasonText);
  t.Field("levelEarningsText", &GPUIController::levelEarningsText);
  t.Field("videoFuelOffer", &GPUIController::videoFuelOffer);
  t.Field("videoTimeOffer", &GPUIController::videoTimeOffer);
  t.Field("videoDoubleOffer", &GPUIController::videoDoubleOffer);

  t.Field("Count", &GPUIController::Count);
  // A value given here does not last, because Awake overwrites it with numOfSecs.
  t.Field("targetTime", &GPUIController::targetTime);
  t.Field("Level", &GPUIController::Level);
  t.Field("numOfSecs", &GPUIController::numOfSecs);
  t.Field("numSecDeal", &GPUIController::numSecDeal);
  t.Field("timerStart", &GPUIController::timerStart);
  t.Field("fuelStart", &GPUIController::fuelStart);
  t.Field("oneScreenTrue", &GPUIController::oneScreenTrue);
  t.Field("levelFailType", &GPUIController::levelFailType);
  t.Field("totalCoins", &GPUIController::totalCoins);
  t.Field("coinsCollected", &GPUIController::coinsCollected);
  t.Field("totalRings", &GPUIController::totalRings);
  t.Field("RingsCollected", &GPUIController::RingsCollected);
  t.Field("totalstunts", &GPUIController::totalstunts);
  t.Field("StuntCollected", &GPUIController::StuntCollected);
  t.Field("Total", &GPUIController::Total);
  t.Field("WholeValue", &GPUIController::WholeValue);
  t.Field("Timers", &GPUIController::Timers);
  t.Field("isFuelVideo", &GPUIController::isFuelVideo);
  t.Field("isTimeVideo", &GPUIController::isTimeVideo);
  t.Field("isDoubleRewardVideo", &GPUIController::isDoubleRewardVideo);

  // Controls of the HUD and its dialogs, and the delayed countdown step.
  t.Method("HideObjectiveDialog", &GPUIController::HideObjectiveDialog);
  // The text must stay equal to the one in Invoke("Timer") and CancelInvoke("Timer"), which reach
  // the method by this name.
  t.Method("Timer", &GPUIController::Timer);
  t.Method("SoundOn", &GPUIController::SoundOn);
  t.Method("ChangeCamera", &GPUIController::ChangeCamera);
  t.Method("manageTimeScale", &GPUIController::manageTimeScale);
  t.Method("ShowObjectiveDialog", &GPUIController::ShowObjectiveDialog);
  t.Method("showHideLoadingScreen", &GPUIController::showHideLoadingScreen);
  t.Method("ResetBikeControls", &GPUIController::ResetBikeControls);

  t.Method("showTimerBar", &GPUIController::showTimerBar);
  t.Method("initTimer", &GPUIController::initTimer);
  t.Method("StopAllTimer", &GPUIController::StopAllTimer);
  t.Method("showFuelBar", &GPUIController::showFuelBar);
  t.Method("initFuelBar", &GPUIController::initFuelBar);
  t.Method("showDamageBar", &GPUIController::showDamageBar);
  t.Method("initDamageBar", &GPUIController::initDamageBar);
  t.Method("showDangerBar", &GPUIController::showDangerBar);
  t.Method("initDangerBar", &GPUIController::initDangerBar);
  t.Method("ShowTimeOverScreen", &GPUIController::ShowTimeOverScreen);
  t.Method("ShowFuelEndedScreen", &GPUIController::ShowFuelEndedScreen);
  t.Method("IncreaseTimer", &GPUIController::IncreaseTimer);
  t.Method("AddExtraTime", &GPUIController::AddExtraTime);

  t.Method("ShowCoinBar", &GPUIController::ShowCoinBar);
  t.Method("ManageCoinBar", &GPUIController::ManageCoinBar);
  t.Method("showCoinsCollectedBar", &GPUIController::showCoinsCollectedBar);
  t.Method("showRingCollectedBar", &GPUIController::showRingCollectedBar);
  t.Method("showStuntCollectedBar", &GPUIController::showStuntCollectedBar);
  t.Method("showTaskBar", &GPUIController::showTaskBar);
  t.Method("TaximissionOvergift", &GPUIController::TaximissionOvergift);
  t.Method("TaxiTimeScore", &GPUIController::TaxiTimeScore);
  t.Method("BaseChallangeReward", &GPUIController::BaseChallangeReward);

  t.Method("ShowCompleteDialog", &GPUIController::ShowCompleteDialog);
  t.Method("ShowLevelFailDialog", &GPUIController::ShowLevelFailDialog);
  t.Method("ShowPauseDialog", &GPUIController::ShowPauseDialog);
  t.Method("ResumeGame", &GPUIController::ResumeGame);
  t.Method("NextLevel", &GPUIController::NextLevel);
  t.Method("RestartLevel", &GPUIController::RestartLevel);
  t.Method("GotoMainMenu", &GPUIController::GotoMainMenu);

  t.Method("WatchVideoForFuel", &GPUIController::WatchVideoForFuel);
  t.Method("WatchVideoForTime", &GPUIController::WatchVideoForTime);
  t.Method("WatchVideoForDoubleReward", &GPUIController::WatchVideoForDoubleReward);
  t.Method("RewardedVideoComplete", &GPUIController::RewardedVideoComplete);
  t.Method("FuelVideoReward", &GPUIController::FuelVideoReward);
  t.Method("TimeVideoReward", &GPUIController::TimeVideoReward);
  t.Method("DoubleVideoReward", &GPUIController::DoubleVideoReward);
  t.Method("ShowRateUsDialog", &GPUIController::ShowRateUsDialog);
  t.Method("RateUsClicked", &GPUIController::RateUsClicked);
  t.Method("RateNeverClicked", &GPUIController::RateNeverClicked);
  t.Method("RemindMeLaterClicked", &GPUIController::RemindMeLaterClicked);
}

// ---- Scene-data helpers ------------------------------------------------------------------------

namespace hud {

// An empty reference is skipped without a word, so a scene may leave out optional pieces and
// callers need no test of their own.
void SetShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

// Switches the whole object that carries the component, children included, not just the component.
// A raw pointer lets one overload serve every component type, which is why callers pass
// CounterText.get().
void SetShown(const Component* component, bool shown) {
  if (component) component->gameObject().SetActive(shown);
}

namespace {
// Finds a widget by its place in the hierarchy, so the order of children under a HUD object
// matters. The result may be empty and callers must test it.
template <class T>
Ref<T> ChildComponent(const Ref<GameObject>& parent, size_t index, const char* role) {
  // A missing parent stays silent here, while a parent with the wrong layout is logged below. The
  // main dialogs and bars are already reported at load by CheckSceneReferences.
  if (!parent) return {};
  GameObject* child = parent->childPtr(index);
  Ref<T> found = child ? child->GetComponent<T>() : Ref<T>();
  if (!found)
    Log::Error(Str(parent->path(), ": the ", role, " must carry a ", ShortTypeName<T>(), " at child ", index));
  return found;
}
}  // namespace

// Gives code outside this source a way to reach ChildComponent, which the unnamed namespace keeps
// local.
Ref<Text> ChildText(const Ref<GameObject>& parent, size_t index, const char* role) {
  return ChildComponent<Text>(parent, index, role);
}

Ref<Image> ChildImage(const Ref<GameObject>& parent, size_t index, const char* role) {
  return ChildComponent<Image>(parent, index, role);
}

}  // namespace hud

// ---- Creation and start-up ---------------------------------------------------------------------

void GPUIController::Awake() {
  // The first HUD to wake takes the shared reference; a later one leaves it alone while it is
  // still set.
  if (!instaces) instaces = this;
  // Must run before the next line, so that targetTime takes the level's own time and not the
  // scene's: on City level 1 both end up as 240.
  ApplyTimeTable();
  targetTime = numOfSecs;
  CheckSceneReferences();
}

// Reference times of the timed modes; a level missing here keeps the scene's numOfSecs.
void GPUIController::ApplyTimeTable() {
  // Seconds by level, with level N at index N - 1: City level 3 reads 100.
  static constexpr float kCity[] = {240, 120, 100, 180, 120, 180, 120, 90, 70, 60};
  static constexpr float kTimeAttack[] = {80, 120, 150, 180, 210};
  static constexpr float kLoopCount[] = {120, 150, 180, 240, 300};
  // `table` is taken by reference so that it stays an array and std::size can count it; the same
  // lambda then serves the table of ten and the two of five.
  auto pick = [this](const char* key, const auto& table) {
    // A level never stored reads 0 and fails the range test below, as does one past the end of the
    // table, so numOfSecs is left untouched.
    const int level = PlayerPrefs::GetInt(key, 0);
    if (level >= 1 && level <= static_cast<int>(std::size(table))) numOfSecs = table[level - 1];
  };
  switch (StoredGameMode()) {
    case GameMode::City: pick(PrefKeys::kCurrentLevel, kCity); break;
    case GameMode::TimeAttack: pick(PrefKeys::kCurrentLevelTimeAttack, kTimeAttack); break;
    case GameMode::LoopCount: pick(PrefKeys::kCurrentLevelLoopCount, kLoopCount); break;
    // Stunt, Taxi and Survival have no table and keep the scene's time.
    default: break;
  }
}

// Says at load which piece of the HUD a scene forgot, rather than at the moment it is needed.
void GPUIController::CheckSceneReferences() const {
  // Only logs, so the HUD still starts with a piece missing. Pieces not listed below, such as
  // map_canvas or soundbtn, may be absent without a message.
  auto need = [this](bool present, const char* field) {
    if (!present) Log::Error(Str(gameObject().path(), ": GPUIController.", field, " is not set"));
  };
  need(bool(objectiveDialog), "objectiveDialog");
  need(bool(pauseDialog), "pauseDialog");
  need(bool(levelFailDialog), "levelFailDialog");
  need(bool(levelCompleteDialog), "levelCompleteDialog");
  need(bool(loadingScreenDialog), "loadingScreenDialog");
  need(bool(gameControls), "gameControls");
  need(bool(CounterText), "CounterText");
  need(bool(timer), "timer");
  need(bool(coinBar), "coinBar");
}

void GPUIController::Start() {
  // A controller named by the scene wins over the search. The search can also come back empty, so
  // StartLevelTime tests the reference again.
  if (!LevelControllerHandler) LevelControllerHandler = FindObjectOfType<LevelController>(true);
  SubscribeToHud();
  // The player gets no controls until the level starts: HideObjectiveDialog, ReleaseVehicle or the
  // cut scene shows them.
  hud::SetShown(gameControls, false);
  ShowCoinBar();
  // Remembers the balance as it stands when the HUD starts. A store without the key counts as 1.
  coinsAtStart_ = PlayerPrefs::GetInt(PrefKeys::kMyCoins, 1);
  CountStartForRateUs();
  ShowMusicState();
}

void GPUIController::SubscribeToHud() {
  // A GameDelegates hub must already be in the loaded scenes when Start runs.
  auto& hub = *GameDelegates::Instance();
  hub.ResetBikeControls.Subscribe(this, &GPUIController::ResetBikeControls);
  hub.ShowLoadingScreen.Subscribe(this, &GPUIController::showHideLoadingScreen);
  hub.ShowFuelBar.Subscribe(this, &GPUIController::showFuelBar);
  hub.InitFuelBar.Subscribe(this, &GPUIController::initFuelBar);
  hub.ShowDangerBar.Subscribe(this, &GPUIController::showDangerBar);
  hub.InitDangerBar.Subscribe(this, &GPUIController::initDangerBar);
  hub.ShowTimer.Subscribe(this, &GPUIController::showTimerBar);
  hub.InitTimer.Subscribe(this, &GPUIController::initTimer);
  hub.ShowDamageBar.Subscribe(this, &GPUIController::showDamageBar);
  hub.InitDamageBar.Subscribe(this, &GPUIController::initDamageBar);
  hub.ShowCoinBar.Subscribe(this, &GPUIController::ShowCoinBar);
  hub.ManageCoinBar.Subscribe(this, &GPUIController::ManageCoinBar);
  hub.ShowLevelSuccessDialog.Subscribe(this, &GPUIController::ShowCompleteDialog);
  hub.ShowLevelFailDialog.Subscribe(this, &GPUIController::ShowLevelFailDialog);
  hub.ShowRateUsDialog.Subscribe(this, &GPUIController::ShowRateUsDialog);
  hub.ShowObjectiveDialog.Subscribe(this, &GPUIController::ShowObjectiveDialog);
  hub.ShowTimeOverScreen.Subscribe(this, &GPUIController::ShowTimeOverScreen);
  hub.ShowFuelEndedScreen.Subscribe(this, &GPUIController::ShowFuelEndedScreen);
  hub.ShowCoinCollectedBar.Subscribe(this, &GPUIController::showCoinsCollectedBar);
  hub.ShowRingsCollectedBar.Subscribe(this, &GPUIController::showRingCollectedBar);
  hub.ShowStuntCollectedBar.Subscribe(this, &GPUIController::showStuntCollectedBar);
  hub.ShowTaskCollectedBar.Subscribe(this, &GPUIController::showTaskBar);
  hub.StopTimerAnim.Subscribe(this, &GPUIController::StopAllTimer);
  // Only to tell the player why a level failed.
  hub.ShowCriminalEscapedScreen.Subscribe(this, &GPUIController::OnCriminalEscaped);
  // The level hub is tested first, so a scene without one still gets its HUD; it then hears no
  // reason from TimerOver.
  if (Ref<LevelDelegates> level = LevelDelegates::Instance()) level->TimerOver.Subscribe(this, &GPUIController::OnTimerOver);
}

// ---- Objective dialog and level start ----------------------------------------------------------

void GPUIController::ShowObjectiveDialog(const std::string& levelText) {
  // If the dialog itself is missing, an empty parent is passed on and ChildText returns empty
  // without logging a second error.
  if (auto text = hud::ChildText(objectiveDialog ? objectiveDialog->child(1) : Ref<GameObject>(), 0,
                                 "objective dialog's child 1"))
    text->text = levelText;
  // Shown even when the label was not found, because closing this dialog is what starts the level.
  hud::SetShown(objectiveDialog, true);
  auto& sounds = *SoundDelegate::Instance();
  // Silences the vehicle while the player reads; HideObjectiveDialog raises the matching
  // StartBikeSounds.
  if (sounds.StopBikeSounds.HasSubscribers()) sounds.StopBikeSounds.Raise();
}

// Closing the dialog starts the level in one of three ways: a cut scene takes over, City and Stunt
// start at once, and the other four modes go through the countdown in Timer. In the last two cases
// the level time is started through StartLevelTime.
void GPUIController::HideObjectiveDialog() {
  auto& sounds = *SoundDelegate::Instance();
  if (sounds.StartBikeSounds.HasSubscribers()) sounds.StartBikeSounds.Raise();
  hud::SetShown(objectiveDialog, false);

  // The level controller keeps only the current level's object active.
  auto level = FindObjectOfType<LevelModel>();
  // A missing level is not fatal: the code goes on to the start that belongs to the mode.
  if (!level) Log::Error(Str(gameObject().path(), ": no active LevelModel; starting the level without a cut scene"));
  if (level && level->hasCutScene) {
    // The cut scene shows the controls and, if the level has a timed start, starts it itself.
    if (!CutSceneObj) Log::Error(Str(gameObject().path(), ": a cut-scene level needs GPUIController.CutSceneObj"));
    // The return after this keeps the starts below from running as well, which would start the
    // level time while the cut scene is still playing.
    hud::SetShown(CutSceneObj, true);
    return;
  }
  // City has no countdown: the controls appear, the map follows the vehicle and the time starts in
  // the same call.
  if (StoredGameMode() == GameMode::City) {
    hud::SetShown(gameControls, true);
    FollowPlayerVehicleOnMap();
    StartLevelTime();
  }
  if (StoredGameMode() == GameMode::Stunt) {
    hud::SetShown(gameControls, true);
    hud::SetShown(timer, true);
    // The map is hidden for stunt runs, so the call that makes it follow the vehicle is left out
    // here too.
    hud::SetShown(map_canvas, false);
    StartLevelTime();
  }
  const GameMode mode = StoredGameMode();
  if (mode == GameMode::Taxi || mode == GameMode::Survival || mode == GameMode::TimeAttack ||
      mode == GameMode::LoopCount) {
    // The controls stay hidden in these modes until ReleaseVehicle. Calling Timer directly,
    // without a delay, puts the first number up at once; for Survival the same call leads straight
    // to the release.
    hud::SetShown(CounterText.get(), true);
    Timer();
  }
}

void GPUIController::StartLevelTime() {
  // Start has already searched for a controller, so an empty reference here means none was found.
  // The HUD carries on, but the level's time does not run.
  if (!LevelControllerHandler) {
    Log::Error(Str(gameObject().path(), ": no LevelController in the scene; the level time cannot start"));
    return;
  }
  LevelControllerHandler->TimeStart();
}

// One second of the start countdown, scheduled by name so that it stretches with the time scale.
void GPUIController::Timer() {
  // The release comes one step after the last number. With Count at 3, the calls show 2, 1 and 0
  // one second apart, and the fourth call, three seconds after the first, lets the vehicle go.
  // Survival skips the numbers altogether.
  if (Count <= 0 || StoredGameMode() == GameMode::Survival) {
    ReleaseVehicle();
    return;
  }
  --Count;
  if (CounterText) CounterText->text = std::to_string(Count);
  // A beep on every number, a higher one on the last.
  if (auto sounds = SoundDelegate::Instance()) sounds->CountDownSound.Raise(Count <= 0);
  // Only this branch schedules another step; the release above returns first, which ends the
  // chain.
  Invoke("Timer", 1.0f);
  // Holds the vehicle in place during the count. ReleaseVehicle is what undoes it, so any new way
  // out of the countdown has to go through there.
  SetBikeKinematic(true);
}

// Ends the countdown: swaps the number for the controls, starts the level time and frees the
// vehicle.
void GPUIController::ReleaseVehicle() {
  hud::SetShown(CounterText.get(), false);
  hud::SetShown(gameControls, true);
  FollowPlayerVehicleOnMap();
  StartLevelTime();
  // Survival has no clock, but TimeStart's ShowTimer has just shown one.
  if (StoredGameMode() == GameMode::Survival) hud::SetShown(timer, false);
  SetBikeKinematic(false);
  // Drops a step still waiting from another call of Timer. It would find Count at 0, or the mode
  // Survival, and release a second time, starting the level time again.
  CancelInvoke("Timer");
}

// ---- Controls reset and loading screen ---------------------------------------------------------

void GPUIController::ResetBikeControls() { StartCoroutine(resetControls()); }

// Keeps the player from driving off while the customer gets on.
Routine GPUIController::resetControls() {
  // Taxi mode leaves before anything is hidden, so its controls stay usable.
  if (StoredGameMode() == GameMode::Taxi) co_return;
  hud::SetShown(gameControls, false);
  co_await WaitSeconds{3.0f};
  hud::SetShown(gameControls, true);
}

// Showing the screen also starts the wait that ends in the hub's LoadingComplete event. The
// routine does not hide the screen; that takes another call with false, which starts no routine.
void GPUIController::showHideLoadingScreen(bool flag) {
  hud::SetShown(loadingScreenDialog, flag);
  if (flag) StartCoroutine(LoadingComplete());
}

Routine GPUIController::LoadingComplete() {
  co_await WaitSeconds{2.0f};
  // The hub is looked up after the wait, not before, so no reference to it is held across the two
  // seconds.
  GameDelegates::Instance()->LoadingComplete.Raise();
}

// ---- Time scale, music and camera buttons ------------------------------------------------------

// Dialogs freeze play with 0.001 rather than 0 so that scaled waits still end; the physics step
// shrinks with it so that the bodies do not jump when a frame feeds a whole step.
void GPUIController::manageTimeScale(float timeScale) {
  // Changes of the time scale should come through this method: setting the scale elsewhere would
  // leave the physics step at its old length.
  Time::SetTimeScale(timeScale);
  // At scale 1 the step is 0.02 s and at 0.001 it is 0.00002 s, so passing 1 again restores normal
  // play. The scale is read back from Time so that the step matches the value actually in force.
  Time::SetFixedDeltaTime(0.02f * Time::timeScale());
}

// Toggles on what the source is doing now, not on a remembered state, so a press is right even
// after the music was started or stopped elsewhere. The choice is not written to the preferences
// here.
void GPUIController::SoundOn() {
  if (!bgSound) return;
  if (bgSound->isPlaying()) {
    bgSound->Stop();
    // The button is optional: without it the music still toggles and only the picture is skipped.
    if (soundbtn) soundbtn->sprite = soundOn;
  } else {
    bgSound->Play();
    if (soundbtn) soundbtn->sprite = soundOff;
  }
}

// The music starts and stops from elsewhere too (loading, the level end, the settings), so the
// button follows what the source does rather than its own presses: `soundOff` while it plays,
// as a press gives it.
void GPUIController::ShowMusicState() {
  if (!bgSound || !soundbtn) return;
  const auto& face = bgSound->isPlaying() ? soundOff : soundOn;
  // A picture the scene did not set leaves the button as it is, and the current one is not
  // assigned again, so calling this repeatedly changes nothing until the music does.
  if (face && soundbtn->sprite != face) soundbtn->sprite = face;
}
