/*
 * Brings a gameplay scene up, then reacts to what the rest of the scene announces. Start does its
 * own setup and subscriptions, hides the loading screen and has init schedule LoadingComplete.
 * LevelSet and VehicleSet keep the objects handed to them, and LoadingComplete reads the kept
 * level for the objective text, so a level must have been announced by then. The camera methods
 * stand apart from this flow and only change the chase camera's distance.
 */
#include "level/game_manager_controller.h"

#include "ads/ads_controller.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/level_model.h"
#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"

using ql::GameObject;
using ql::Ref;

void GameManagerController::Start() {
  AdaptShadowsToDevice();
  ReportLevelStart();
  currentVehicle = ql::PlayerPrefs::GetInt(PrefKeys::kCurrentTaxi, 1);
  SubscribeToScene();
  GameDelegates::Instance()->ShowLoadingScreen.Raise(false);
  init();
}

void GameManagerController::AdaptShadowsToDevice() {
  // Exactly 3500 MB keeps the shadows; below that, only the one light the search returns is
  // changed.
  if (ql::Device::systemMemorySize() >= kShadowMemoryMB) return;
  if (auto light = ql::FindObjectOfType<ql::Light>()) light->shadows = ql::LightShadows::None;
}

// Only the career and stunt levels are worth a start event; the other modes send none.
void GameManagerController::ReportLevelStart() {
  const char* levelKey = nullptr;
  if (StoredGameMode() == GameMode::City) levelKey = PrefKeys::kCurrentLevel;
  if (StoredGameMode() == GameMode::Stunt) levelKey = PrefKeys::kCurrentLevelChallenge;
  if (!levelKey) return;
  // Other modes have already returned, so currentLevel is not set for them here. With nothing
  // stored, level 1 is reported.
  currentLevel = ql::PlayerPrefs::GetInt(levelKey, 1);
  if (auto ads = AdsController::Instance)
    ads->LogEvent("User_Started_LevelNo_" + std::to_string(currentLevel), levelKey, "Levels", 0);
}

void GameManagerController::SubscribeToScene() {
  LevelDelegates::Instance()->LevelHasSet.Subscribe(this, &GameManagerController::LevelSet);
  VehicleDelegates::Instance()->VehicleHasSet.Subscribe(this, &GameManagerController::VehicleSet);
  GameDelegates::Instance()->LoadingComplete.Subscribe(this, &GameManagerController::LoadingComplete);
  GameDelegates::Instance()->LogTheEvent.Subscribe(this, &GameManagerController::EventLog);
}

// The delayed call finds LoadingComplete by its registered name, so the string must match the
// registration below.
void GameManagerController::init() { Invoke("LoadingComplete", kLoadingDelay); }

void GameManagerController::LevelSet(Ref<GameObject> levelGO) { currentLevelGO = levelGO; }

void GameManagerController::VehicleSet(Ref<GameObject> vehicleGO) {
  currentVehicleGO = vehicleGO;
  // A City scene must have miniMap assigned; other modes do not touch it here.
  if (StoredGameMode() == GameMode::City) miniMap->target = vehicleGO;
}

void GameManagerController::EventLog(const std::string&) {}

// Runs from init's delayed call and from the delegate of the same name. The kept level must carry
// a LevelModel.
void GameManagerController::LoadingComplete() {
  SoundDelegate::Instance()->GamePlayNormalSound.Raise(true);
  GameDelegates::Instance()->ShowLoadingScreen.Raise(false);
  GameDelegates::Instance()->ShowObjectiveDialog.Raise(currentLevelGO->GetComponent<LevelModel>()->levelText);
}

// Presses from a fresh scene give 2, 7, 4, 2, 7, 4 ...
void GameManagerController::cameracontroller() {
  // The index moves before it is read: from 0 the first press reads entry 1 (2.0), the next entry
  // 2 (7.0), then 3 wraps to entry 0 (4.0).
  if (++i > 2) i = 0;
  static constexpr float kDistances[] = {4.0f, 2.0f, 7.0f};
  SetCameraDistance(kDistances[i]);
}

// These three leave i alone, so cameracontroller resumes its own cycle: one press, then fare, then
// another press gives 2, 7, 7.
void GameManagerController::Near() { SetCameraDistance(2.0f); }
void GameManagerController::Middimum() { SetCameraDistance(4.0f); }
void GameManagerController::fare() { SetCameraDistance(7.0f); }

void GameManagerController::SetCameraDistance(float distance) { vehicleCamera->tpsDistance = distance; }

QL_REGISTER_COMPONENT(GameManagerController) {
  // First of the level's builders: its LevelHasSet and VehicleHasSet subscriptions must exist
  // before the level controller and the vehicle manager announce what they built.
  t.Order(-30);
  t.Field("currentVehicle", &GameManagerController::currentVehicle);
  t.Field("currentLevel", &GameManagerController::currentLevel);
  t.Field("currentLevelGO", &GameManagerController::currentLevelGO);
  t.Field("currentVehicleGO", &GameManagerController::currentVehicleGO);
  t.Field("miniMap", &GameManagerController::miniMap);
  t.Field("vehicleCamera", &GameManagerController::vehicleCamera);
  t.Field("i", &GameManagerController::i);
  t.Method("init", &GameManagerController::init);
  t.Method("EventLog", &GameManagerController::EventLog);
  t.Method("LoadingComplete", &GameManagerController::LoadingComplete);
  t.Method("cameracontroller", &GameManagerController::cameracontroller);
  t.Method("Near", &GameManagerController::Near);
  t.Method("Middimum", &GameManagerController::Middimum);
  t.Method("fare", &GameManagerController::fare);
}
