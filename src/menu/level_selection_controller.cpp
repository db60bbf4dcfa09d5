#include "menu/level_selection_controller.h"

#include <array>

#include "menu/front_end.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

QL_REGISTER_COMPONENT(LevelSelectionController) {
  t.Field("vehicleSelectionCanvas", &LevelSelectionController::vehicleSelectionCanvas);
  t.Field("loadingScreen", &LevelSelectionController::loadingScreen);
  t.Field("loadingProgressBar", &LevelSelectionController::loadingProgressBar);
  t.Field("buttonSound", &LevelSelectionController::buttonSound);
  t.Field("levelParent", &LevelSelectionController::levelParent);
  t.Field("cityLevel", &LevelSelectionController::cityLevel);
  t.Field("challenge_Level", &LevelSelectionController::challenge_Level);
  t.Field("taxiLevel", &LevelSelectionController::taxiLevel);
  t.Field("suvivlLevel", &LevelSelectionController::suvivlLevel);
  t.Field("timeAttacklLevel", &LevelSelectionController::timeAttacklLevel);
  t.Field("LoopCountlLevel", &LevelSelectionController::LoopCountlLevel);
  t.Field("unlocked_city_levels", &LevelSelectionController::unlocked_city_levels);
  t.Field("unlocked_stunts_levels", &LevelSelectionController::unlocked_stunts_levels);
  t.Field("unlockedTaxi_levels", &LevelSelectionController::unlockedTaxi_levels);
  t.Field("unlockedTimeAttack_levels", &LevelSelectionController::unlockedTimeAttack_levels);
  t.Field("unlockedLoopCount_levels", &LevelSelectionController::unlockedLoopCount_levels);
  t.Field("currentLevelSelected", &LevelSelectionController::currentLevelSelected);
  t.Field("LevelNo", &LevelSelectionController::LevelNo);
  t.Field("ScrolViewInitPosX", &LevelSelectionController::ScrolViewInitPosX);

  t.Method("SelectButtonClicked", &LevelSelectionController::SelectButtonClicked);
  t.Method("ShotRoad", &LevelSelectionController::ShotRoad);
  t.Method("LongRoad", &LevelSelectionController::LongRoad);
  t.Method("BackButtonClicked", &LevelSelectionController::BackButtonClicked);
  t.Method("WatchVideo", &LevelSelectionController::WatchVideo);
  t.Method("PlayWatchVedioLevel", &LevelSelectionController::PlayWatchVedioLevel);
  t.Method("level_selection_initaliztion", &LevelSelectionController::level_selection_initaliztion);
  t.Method("level_selection_initaliztion_chellenge", &LevelSelectionController::level_selection_initaliztion_chellenge);
  t.Method("level_selection_initaliztion_Taxi", &LevelSelectionController::level_selection_initaliztion_Taxi);
  t.Method("level_selection_initaliztion_Suvival", &LevelSelectionController::level_selection_initaliztion_Suvival);
  t.Method("level_selection_initaliztion_Time", &LevelSelectionController::level_selection_initaliztion_Time);
  t.Method("level_selection_initaliztion_Loop", &LevelSelectionController::level_selection_initaliztion_Loop);
  t.Method("levelCheck", &LevelSelectionController::levelCheck);
  t.Method("levelCheck_challenge", &LevelSelectionController::levelCheck_challenge);
  t.Method("levelCheck_Taxi", &LevelSelectionController::levelCheck_Taxi);
  t.Method("levelCheck_Suvival", &LevelSelectionController::levelCheck_Suvival);
  t.Method("levelCheck_TimeAttick", &LevelSelectionController::levelCheck_TimeAttick);
  t.Method("levelCheck_LoopAttick", &LevelSelectionController::levelCheck_LoopAttick);
}

// What differs between the modes: the unlocked count a grid follows and its start routine.
struct LevelSelectionController::ModeGrid {
  // A pointer to a member, not a value: the count is looked up in the screen object at each use,
  // so the shared table stays right when ReadUnlockedCounts changes the fields.
  int LevelSelectionController::*unlocked;
  void (LevelSelectionController::*startRoutine)();
};

const LevelSelectionController::ModeGrid& LevelSelectionController::GridOf(GameMode mode) {
  using L = LevelSelectionController;
  // The rows stand in GameMode order because the mode's number is the index. A new mode needs a
  // row at its own place; a swapped pair would open one mode with the other's count and reveal.
  static const std::array<ModeGrid, kGameModeCount> grids = {{
      {&L::unlocked_city_levels, &L::level_selection_initaliztion},
      {&L::unlocked_stunts_levels, &L::level_selection_initaliztion_chellenge},
      {&L::unlockedTaxi_levels, &L::level_selection_initaliztion_Taxi},
      {&L::unlocked_stunts_levels, &L::level_selection_initaliztion_Suvival},  // Survival shares Stunt's count
      {&L::unlockedTimeAttack_levels, &L::level_selection_initaliztion_Time},
      {&L::unlockedLoopCount_levels, &L::level_selection_initaliztion_Loop},
  }};
  return grids[static_cast<size_t>(ModeInfo(mode).mode)];
}

// Returns the field, not the stored pref, so the answer is only as fresh as the last
// ReadUnlockedCounts.
int LevelSelectionController::UnlockedCount(GameMode mode) const { return this->*GridOf(mode).unlocked; }

// ---- Opening ------------------------------------------------------------------------------------

void LevelSelectionController::Awake() {
  // This only reports. A missing object does not stop the screen, since SetShown later skips it.
  frontend::CheckRequired(*this, {{"loadingScreen", loadingScreen.live()},
                                  {"vehicleSelectionCanvas", vehicleSelectionCanvas.live()}});
}

void LevelSelectionController::OnEnable() {
  // The reveal and the scroll both depend on the counts, so they are read first; reading at every
  // opening picks up levels unlocked since the last one.
  ReadUnlockedCounts();
  const GameMode mode = StoredGameMode();
  // The Survival screen shows its two roads; its grid reveals only when a control asks.
  if (mode == GameMode::Survival) return;
  StartRoutineOf(mode);
  ScrollToNewestUnlocked(UnlockedCount(mode));
}

void LevelSelectionController::ReadUnlockedCounts() {
  // A missing key reads as 1, so a new player finds the first level open. Survival has no read of
  // its own here, as it uses the Stunt count.
  unlocked_city_levels = PlayerPrefs::GetInt(PrefKeys::kLevelUnlocked, 1);
  unlocked_stunts_levels = PlayerPrefs::GetInt(PrefKeys::kLevelUnlockedChallenge, 1);
  unlockedTaxi_levels = PlayerPrefs::GetInt(PrefKeys::kTaxiUnlocked, 1);
  unlockedTimeAttack_levels = PlayerPrefs::GetInt(PrefKeys::kTimeattackUnlocked, 1);
  unlockedLoopCount_levels = PlayerPrefs::GetInt(PrefKeys::kLoopcountUnlocked, 1);
}

void LevelSelectionController::StartRoutineOf(GameMode mode) { (this->*GridOf(mode).startRoutine)(); }

// Measured from wherever the content stands now, so the newest unlocked level lands where
// level 1 stood when the screen opened.
void LevelSelectionController::ScrollToNewestUnlocked(int unlockedCount) {
  if (!levelParent) return;
  Transform& content = levelParent->transform();
  ScrolViewInitPosX = content.localPosition().x;
  // In 64 bits: the stored count is whatever the store holds, INT_MIN included.
  const auto stepsFromFirst = static_cast<float>(static_cast<long long>(unlockedCount) - 1);
  content.SetLocalPosition({ScrolViewInitPosX - kLevelPitch * stepsFromFirst, 0.0f, 0.0f});
}

// ---- Start routines and reveal restarts ---------------------------------------------------------
// Opening a grid undoes a pause the gameplay scene may have left behind.

void LevelSelectionController::level_selection_initaliztion() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck());
}
void LevelSelectionController::level_selection_initaliztion_chellenge() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck_challenge());
}
void LevelSelectionController::level_selection_initaliztion_Taxi() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck_TaxiLevel());
}
void LevelSelectionController::level_selection_initaliztion_Suvival() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck_SuvivalLevel());
}
void LevelSelectionController::level_selection_initaliztion_Time() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck_TimeAttack());
}
void LevelSelectionController::level_selection_initaliztion_Loop() {
  Time::SetTimeScale(1.0f);
  StartCoroutine(Delay_levelCheck_LoopCount());
}

// These start a reveal alone; unlike the start routines above, they leave the time scale as it is.
void LevelSelectionController::levelCheck() { StartCoroutine(Delay_levelCheck()); }
void LevelSelectionController::levelCheck_challenge() { StartCoroutine(Delay_levelCheck_challenge()); }
void LevelSelectionController::levelCheck_Taxi() { StartCoroutine(Delay_levelCheck_TaxiLevel()); }
void LevelSelectionController::levelCheck_Suvival() { StartCoroutine(Delay_levelCheck_SuvivalLevel()); }
void LevelSelectionController::levelCheck_TimeAttick() { StartCoroutine(Delay_levelCheck_TimeAttack()); }
void LevelSelectionController::levelCheck_LoopAttick() { StartCoroutine(Delay_levelCheck_LoopCount()); }

// The arguments of these wrappers must stay members of the screen. RevealUnlocked keeps references
// to them across its waits, and a local copy made here would be gone by the time the coroutine
// resumes.
Routine LevelSelectionController::Delay_levelCheck() { return RevealUnlocked(cityLevel, unlocked_city_levels); }
Routine LevelSelectionController::Delay_levelCheck_challenge() {
  return RevealUnlocked(challenge_Level, unlocked_stunts_levels);
}
Routine LevelSelectionController::Delay_levelCheck_TaxiLevel() { return RevealUnlocked(taxiLevel, unlockedTaxi_levels); }
Routine LevelSelectionController::Delay_levelCheck_SuvivalLevel() {
  return RevealUnlocked(suvivlLevel, unlocked_stunts_levels);
}
Routine LevelSelectionController::Delay_levelCheck_TimeAttack() {
  return RevealUnlocked(timeAttacklLevel, unlockedTimeAttack_levels);
}
Routine LevelSelectionController::Delay_levelCheck_LoopCount() {
  return RevealUnlocked(LoopCountlLevel, unlockedLoopCount_levels);
}

// Unlocked levels lose their locks one by one from level 1, in real time so that a pause left
// over from play cannot hold the reveal. The routine belongs to this screen (and to its fields,
// which it reads by reference): closing the screen ends it.
Routine LevelSelectionController::RevealUnlocked(const std::vector<Ref<GameObject>>& grid, const int& unlockedCount) {
  // Both limits are checked again at each step, so a count that changes during the reveal takes
  // effect. A count of 5 on a grid of 3 ends after three steps, and a count of 0 or less reveals
  // nothing.
  for (size_t i = 0; static_cast<long long>(i) < unlockedCount && i < grid.size(); ++i) {
    // An empty grid entry gives a null overlay; the step still waits, so the levels after it keep
    // their rhythm.
    Ref<GameObject> overlay = grid[i] ? grid[i]->child(kLockOverlayChild) : nullptr;
    if (overlay) {
      // The unlock animation is switched on before the wait, which gives it one step to play
      // before the overlay is hidden.
      if (Ref<Animation> unlock = overlay->GetComponent<Animation>()) unlock->SetEnabled(true);
    }
    co_await WaitRealtime{kRevealStepSeconds};
    frontend::SetShown(overlay, false);
  }
}

// ---- Starting a level -------------------------------------------------------------------------

void LevelSelectionController::SelectButtonClicked(int levelNo) {
  // Recorded before the checks, so a locked or invalid level is remembered too; WatchVideo picks
  // up this value.
  currentLevelSelected = levelNo;
  const GameMode mode = StoredGameMode();
  if (levelNo < 1) {
    Log::Warning(Str("level selection: level ", levelNo, " does not exist; levels count from 1"));
  } else if (levelNo <= UnlockedCount(mode)) {
    // Only levels from 1 up to and including the unlocked count get here: with 3 unlocked, level 3
    // starts and level 4 does not.
    frontend::Click(buttonSound);
    frontend::SetShown(loadingScreen, true);
    // Each mode has its own key for the current level, and it is written before the load begins,
    // so the value is in place when the scene comes up.
    PlayerPrefs::SetInt(ModeInfo(mode).currentLevelKey, levelNo);
    LoadBehindLoadingScreen(ModeInfo(mode).scene);
  }
  // A locked level's button earns only the advert.
  frontend::ShowInterstitial();
}

void LevelSelectionController::ShotRoad() { StartSurvivalRoad(1); }
void LevelSelectionController::LongRoad() { StartSurvivalRoad(0); }

// Both roads start at the first Survival level, whatever is unlocked.
void LevelSelectionController::StartSurvivalRoad(int roadMode) {
  frontend::Click(buttonSound);
  frontend::SetShown(loadingScreen, true);
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevelSuvival, 1);
  // This value is all that tells the two roads apart: ShotRoad stores 1 and LongRoad stores 0, and
  // both load the same scene.
  PlayerPrefs::SetInt(PrefKeys::kRoadMode, roadMode);
  LoadBehindLoadingScreen(ModeInfo(GameMode::Survival).scene);
}

void LevelSelectionController::LoadBehindLoadingScreen(const char* scene) {
  // The load is requested here, and its handle is passed by value, so the coroutine holds a share
  // of it for as long as it polls.
  StartCoroutine(ShowLoadProgress(SceneManager::LoadSceneAsync(scene)));
}

// The menu keeps running until the gameplay scene swaps in. A refused load takes the loading
// screen down again, so the player is not left in front of a load that never comes.
Routine LevelSelectionController::ShowLoadProgress(std::shared_ptr<const AsyncLoad> load) {
  // One look per frame: the bar takes the current progress, then control returns to the menu. A
  // load that is already done skips the loop.
  while (!load->isDone) {
    if (loadingProgressBar) loadingProgressBar->SetFillAmount(load->progress);
    co_await NextFrame{};
  }
  // A refused load also ends the loop, so isDone alone does not mean success and the failure has
  // to be tested separately.
  if (load->failed) {
    Log::Error(Str("level selection: scene '", load->scene, "' did not load; back to the level grid"));
    frontend::SetShown(loadingScreen, false);
    co_return;
  }
  // The loop stops as soon as the load is done and may never have drawn the last progress value,
  // so the bar is filled here.
  if (loadingProgressBar) loadingProgressBar->SetFillAmount(1.0f);
}

void LevelSelectionController::BackButtonClicked() {
  frontend::Click(buttonSound);
  // Only the vehicle screen is switched on; this method does not hide the level screen itself.
  frontend::SetShown(vehicleSelectionCanvas, true);
}

// ---- Watch-video path -------------------------------------------------------------------------

void LevelSelectionController::WatchVideo() { LevelNo = currentLevelSelected; }

// The level key is written first, whatever happens to the load: its scene has a fixed name that
// need not be in the build, and a refused load leaves the grid as it was.
void LevelSelectionController::PlayWatchVedioLevel() {
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevel, LevelNo);
  if (!SceneManager::IsRegistered(kWatchVideoScene)) {
    Log::Error(Str("level selection: scene '", kWatchVideoScene, "' is not in the build; the level grid stays"));
    return;
  }
  SceneManager::LoadScene(kWatchVideoScene);
}
