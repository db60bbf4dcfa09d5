#include "level/level_controller.h"

#include "vehicle/rider_character_controller.h"

#include <cmath>
#include <sstream>

#include "ads/ads_controller.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/vehicle_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

using ql::GameObject;
using ql::Ref;

namespace {

bool IsMode(GameMode mode) { return StoredGameMode() == mode; }

// The best value in the shortest form that reads back the same: 0 shows as "0", 12.5 as "12.5".
std::string ShortestDecimal(float value) {
  std::string text;
  for (int digits = 1; digits <= 9; ++digits) {
    std::ostringstream trial;
    trial.precision(digits);
    trial << value;
    text = trial.str();
    if (std::stof(text) == value) break;
  }
  return text;
}

// Whole seconds, halves away from zero, as the HUD shows its coin amounts.
std::string Rounded(float value) { return std::to_string(static_cast<long long>(std::lround(value))); }

// The passenger figures at the pick-up points belong to the navigation code and are reached by
// their registered name; a level without them still plays through.
constexpr char kPassengerType[] = "Passenger";

// The rider of the player's vehicle: the one registered, never a template's or the second car's.
RiderCharacterController* SceneRider() {
  RiderCharacterController* rider = RiderCharacterController::insatce.get();
  if (!rider) ql::Log::Warning("no rider on the player's vehicle: the passenger is not shown on it");
  return rider;
}

int* IntField(ql::Component& c, std::string_view name) {
  const ql::FieldInfo* field = c.GetType().FindField(name);
  if (!field || field->type->kind != ql::FieldKind::Int) return nullptr;
  return static_cast<int*>(field->Get(&c));
}

// The figure standing at the pick-up point: the passenger enabled with that point's group.
ql::Component* PassengerUnder(const GameObject& group) {
  for (const auto& c : group.components())
    if (c->alive() && c->GetType().name == kPassengerType) return c.get();
  for (size_t i = 0; i < group.childCount(); ++i)
    if (ql::Component* found = PassengerUnder(*group.childPtr(i))) return found;
  return nullptr;
}

}  // namespace

void LevelController::Start() {
  if (auto ads = AdsController::Instance) ads->HideBanner();
  BestScore = ql::PlayerPrefs::GetFloat(PrefKeys::kBestScore, 0.0f);
  currentLevel = ReadCurrentLevel();
  SubscribeToMission();
  LevelDelegates::Instance()->SetTheLevel.Raise();
  target = currentLevel + 2;
  targetlap = currentLevel + 1;
  ShowStartProgress();
}

// The stored level indexes our children, so a value the front end should never have written
// (a fresh install, a hand-edited store) is brought onto a real level instead.
int LevelController::ReadCurrentLevel() const {
  const GameModeInfo& info = ModeInfo(StoredGameMode());
  const int stored = ql::PlayerPrefs::GetInt(info.currentLevelKey, 0);
  const int levels = static_cast<int>(gameObject().childCount());
  if (levels == 0) {
    ql::Log::Error(ql::Str(gameObject().path(), ": the level container has no levels"));
    return stored;
  }
  if (stored >= 1 && stored <= levels) return stored;
  const int clamped = stored < 1 ? 1 : levels;
  ql::Log::Warning(ql::Str("stored ", info.currentLevelKey, " ", stored, " is outside 1..", levels, " of scene '",
                           gameObject().scene() ? gameObject().scene()->name : std::string(), "'; playing level ",
                           clamped));
  return clamped;
}

void LevelController::SubscribeToMission() {
  auto level = LevelDelegates::Instance();
  level->TimerOver.Subscribe(this, &LevelController::TimeOver);
  level->SetTheLevel.Subscribe(this, &LevelController::InitLevel);
  level->ReachedCustomer.Subscribe(this, &LevelController::userReachedCustomer);
  level->ReachedDestination.Subscribe(this, &LevelController::customerReachedDestination);
  level->CustomerInTaxi.Subscribe(this, &LevelController::customerInTaxi);
}

void LevelController::ShowStartProgress() {
  if (IsMode(GameMode::Taxi)) ShowProgress(ql::Str(comepeleteTask, "/", target));
  else if (IsMode(GameMode::TimeAttack)) ShowProgress(ShortestDecimal(BestScore));
  else if (IsMode(GameMode::LoopCount)) ShowProgress(ql::Str(currenlap, "/", targetlap));
}

void LevelController::ShowProgress(const std::string& text) {
  if (targetText) targetText->text = text;
}

void LevelController::ShowOnly(GameObject& group, int index) {
  for (size_t i = 0; i < group.childCount(); ++i) group.childPtr(i)->SetActive(static_cast<int>(i) == index);
}

void LevelController::InitLevel() {
  currentLevelGO = gameObject().child(static_cast<size_t>(currentLevel - 1));
  GPUIController::instaces->Level = currentLevel - 1;
  const std::string levelName = "Level_" + std::to_string(currentLevel);
  for (size_t i = 0; i < gameObject().childCount(); ++i) {
    GameObject* level = gameObject().childPtr(i);
    level->SetActive(level->name == levelName);
  }
  levelPickingPoints = currentLevelGO->child(static_cast<size_t>(newCustomer));
  ShowOnly(*levelPickingPoints, currentPoint);
  levelDropingPoints = currentLevelGO->child(static_cast<size_t>(newDestination));
  levelPickingPoints->SetActive(true);
  levelDropingPoints->SetActive(false);
  currentLevelModel = currentLevelGO->GetComponent<LevelModel>();
  LevelSet();
  if (currentLevel == 7 || currentLevel == 8) GameDelegates::Instance()->ShowRingsCollectedBar.Raise();
  else if (currentLevel == 5 || currentLevel == 6) GameDelegates::Instance()->ShowCoinCollectedBar.Raise();
}

void LevelController::LevelSet() { LevelDelegates::Instance()->LevelHasSet.Raise(currentLevelGO); }

void LevelController::TimeStart() {
  currentPointModel = levelPickingPoints->child(static_cast<size_t>(currentPoint))->GetComponent<PointModel>();
  GameDelegates::Instance()->ShowTimer.Raise(currentPointModel->numSec);
  GameDelegates::Instance()->InitTimer.Raise();
}

// ---- Reaching a customer, checkpoint or lap ----------------------------------------------------

void LevelController::userReachedCustomer() {
  ++currenlap;
  if (IsMode(GameMode::LoopCount)) return LapReached();
  if (IsMode(GameMode::City) || IsMode(GameMode::Stunt) || IsMode(GameMode::TimeAttack))
    StartCoroutine(FadeEffect());
  if (IsMode(GameMode::TimeAttack)) return CheckpointReached();
  if (IsMode(GameMode::City) || IsMode(GameMode::Stunt) || IsMode(GameMode::Taxi)) return CustomerPickedUp();
  if (IsMode(GameMode::Survival)) SurvivalCheckpointReached();
}

void LevelController::LapReached() {
  if (currenlap < targetlap) {
    // Lap groups are children 1..6; the spawn marker at 0 stands in as the idle destination.
    if (currenlap >= 1 && currenlap <= 5) {
      newCustomer = currenlap + 1;
      newDestination = 0;
    }
    auto hud = GPUIController::instaces;
    hud->CheckPointMoneyMade(hud->targetTime, hud->numSecDeal, 3, targetlap);
    InitLevel();
  } else {
    MissionCompleteWithFade();
    VehicleDelegates::Instance()->HideBikeCustomers.Raise();
  }
  ShowProgress(ql::Str(currenlap, "/", targetlap));
}

void LevelController::CheckpointReached() {
  ++currentPoint;
  auto hud = GPUIController::instaces;
  hud->CheckPointMoneyMade(hud->targetTime, hud->numSecDeal, 3, targetlap);
  UpdateBestScore(hud->numSecDeal);
  if (currentPoint == currentLevelModel->numOfCustomer) {
    MissionCompleteWithFade();
    VehicleDelegates::Instance()->HideBikeCustomers.Raise();
  }
  ShowProgress(Rounded(BestScore));
}

// The best value is the fewest seconds left seen at any checkpoint; 0 means none yet.
void LevelController::UpdateBestScore(float secondsLeft) {
  if (secondsLeft < BestScore && BestScore != 0.0f) {
    ql::PlayerPrefs::SetFloat(PrefKeys::kBestScore, secondsLeft);
    BestScore = ql::PlayerPrefs::GetFloat(PrefKeys::kBestScore, 0.0f);
  }
  if (BestScore == 0.0f) {
    ql::PlayerPrefs::SetFloat(PrefKeys::kBestScore, secondsLeft);
    BestScore = secondsLeft;
  }
}

void LevelController::CustomerPickedUp() {
  levelPickingPoints->SetActive(false);
  GameDelegates::Instance()->ResetBikeControls.Raise();
  LevelDelegates::Instance()->CustomerInTaxi.Raise();
  VehicleDelegates::Instance()->ShowBikeCustomers.Raise();
}

void LevelController::SurvivalCheckpointReached() {
  ++CheckPointCount;
  ChooseSurvivalGroup();
  levelPickingPoints->SetActive(false);
  InitLevel();
}

// The short road alternates between groups 1 and 5; the long road runs 2, 3, 4, 5 and back to 1.
// Changing group also parks the destination index on the spawn marker, which is done with.
void LevelController::ChooseSurvivalGroup() {
  auto choose = [this](int group, int countAfter) {
    newCustomer = group;
    newDestination = 0;
    CheckPointCount = countAfter;
  };
  if (ql::PlayerPrefs::GetInt(PrefKeys::kRoadMode, 0) == 1) {
    if (CheckPointCount == 1) choose(5, 1);
    else if (CheckPointCount == 2) choose(1, 1);
    return;
  }
  switch (CheckPointCount) {
    case 1: choose(2, 1); break;
    case 2: choose(3, 2); break;
    case 3: choose(4, 3); break;
    case 4: choose(5, 4); break;
    case 5: choose(1, 1); break;
    default: break;
  }
}

// ---- Boarding and delivery ---------------------------------------------------------------------

void LevelController::customerInTaxi() {
  if (currentLevelModel->isCustomer) {
    if (IsMode(GameMode::Taxi)) {
      SeatPassenger();
      ShowDestination();
    } else {
      StartCoroutine(DelayedBoarding());
    }
  }
  VehicleDelegates::Instance()->InitiateOtherVehicle.Raise();
}

// Outside Taxi the passenger walks to the vehicle first; real time, so a dialog that slows the
// game does not hold the passenger at the kerb.
ql::Routine LevelController::DelayedBoarding() {
  co_await ql::WaitRealtime{0.5f};
  SeatPassenger();
  co_await ql::WaitRealtime{2.0f};
  ShowDestination();
}

void LevelController::SeatPassenger() {
  RiderCharacterController* rider = SceneRider();
  if (!rider) return;
  ql::Component* passenger = PassengerUnder(*levelPickingPoints);
  if (int* passengerNumber = passenger ? IntField(*passenger, "passengerNumber") : nullptr)
    rider->riderVal = *passengerNumber;
  rider->ActivateRider();
}

void LevelController::UnseatPassenger() {
  if (RiderCharacterController* rider = SceneRider()) rider->DeActivateRider();
}

void LevelController::ShowDestination() {
  levelDropingPoints->SetActive(true);
  ShowOnly(*levelDropingPoints, currentPoint);
}

void LevelController::customerReachedDestination() {
  if (timeOver) return;
  if (IsMode(GameMode::Taxi)) return TaxiDelivery();
  ++currentPoint;
  if (currentPoint == currentLevelModel->numOfCustomer) {
    MissionCompleteWithFade();
    VehicleDelegates::Instance()->HideBikeCustomers.Raise();
  }
}

void LevelController::TaxiDelivery() {
  auto hud = GPUIController::instaces;
  hud->TaxiCalculation(hud->targetTime, hud->numSecDeal, 3, 6);
  currentLevelGO->child(static_cast<size_t>(newDestination))->SetActive(false);
  ChooseNextCustomerPair();
  hud->AddExtraTime();
  UnseatPassenger();
  ++comepeleteTask;
  ShowProgress(ql::Str(comepeleteTask, "/", target));
  if (comepeleteTask < target) {
    InitLevel();
    return;
  }
  MissionCompleteWithFade();
  VehicleDelegates::Instance()->HideBikeCustomers.Raise();
  hud->TaximissionOvergift();
  hud->TaxiTimeScore();
}

// The first fare uses the pair (1, 2); the next ones (5, 6), (7, 8) ... (27, 28), leaving 3 and 4
// to the second vehicle's marker and the level's own props.
void LevelController::ChooseNextCustomerPair() {
  if (comepeleteTask >= 0 && comepeleteTask <= 11) {
    newCustomer = 5 + 2 * comepeleteTask;
    newDestination = 6 + 2 * comepeleteTask;
  } else {
    newCustomer = 1;
    newDestination = 2;
  }
}

// ---- The end of the level ----------------------------------------------------------------------

void LevelController::TimeOver(const std::string& timeType) {
  if (customerReached) return;
  timeOver = true;
  levelPickingPoints->SetActive(false);
  levelDropingPoints->SetActive(false);
  const bool outlasted = timeType == "time_over" && (currentLevelModel->isSpy || currentLevelModel->isCriminal);
  if (outlasted || timeType == "caught") MissionComplete();
  if (timeType == "fuel") {
    // The HUD's banner latch turns the second raise into nothing; both are kept on purpose.
    GameDelegates::Instance()->ShowFuelEndedScreen.Raise();
    GameDelegates::Instance()->ShowFuelEndedScreen.Raise();
  }
}

void LevelController::MissionComplete() {
  levelDropingPoints->SetActive(false);
  GameDelegates::Instance()->ShowLevelSuccessDialog.Raise();
  GameDelegates::Instance()->ManageCoinBar.Raise(100);
  customerReached = true;
  GameDelegates::Instance()->StopTimerAnim.Raise();
}

void LevelController::MissionCompleteWithFade() {
  MissionComplete();
  StartCoroutine(FadeEffect());
}

// Real time: the level-complete dialog slows the game down, the fade must still end.
ql::Routine LevelController::FadeEffect() {
  fadeImage->SetActive(true);
  co_await ql::WaitRealtime{3.0f};
  fadeImage->SetActive(false);
}

QL_REGISTER_COMPONENT(LevelController) {
  // After the bootstrap, whose LevelHasSet subscription must be in place when SetTheLevel goes out.
  t.Order(-20);
  t.Field("fadeImage", &LevelController::fadeImage);
  t.Field("targetText", &LevelController::targetText);
  t.Field("currentLevel", &LevelController::currentLevel);
  t.Field("currentPoint", &LevelController::currentPoint);
  t.Field("currentLevelGO", &LevelController::currentLevelGO);
  t.Field("levelPickingPoints", &LevelController::levelPickingPoints);
  t.Field("levelDropingPoints", &LevelController::levelDropingPoints);
  t.Field("currentLevelModel", &LevelController::currentLevelModel);
  t.Field("currentPointModel", &LevelController::currentPointModel);
  t.Field("customerReached", &LevelController::customerReached);
  t.Field("timeOver", &LevelController::timeOver);
  t.Field("newCustomer", &LevelController::newCustomer);
  t.Field("newDestination", &LevelController::newDestination);
  t.Field("comepeleteTask", &LevelController::comepeleteTask);
  t.Field("target", &LevelController::target);
  t.Field("currenlap", &LevelController::currenlap);
  t.Field("targetlap", &LevelController::targetlap);
  t.Field("CheckPointCount", &LevelController::CheckPointCount);
  t.Field("BestScore", &LevelController::BestScore);
  t.Method("InitLevel", &LevelController::InitLevel);
  t.Method("LevelSet", &LevelController::LevelSet);
  t.Method("TimeStart", &LevelController::TimeStart);
  t.Method("userReachedCustomer", &LevelController::userReachedCustomer);
  t.Method("customerInTaxi", &LevelController::customerInTaxi);
  t.Method("customerReachedDestination", &LevelController::customerReachedDestination);
  t.Method("TimeOver", &LevelController::TimeOver);
}
