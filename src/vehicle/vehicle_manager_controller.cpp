/*
 * Spawns the chosen vehicle once and then reacts to level and vehicle events. Start settles the
 * vehicle number, subscribes to both hubs and looks up the level itself, so initVehicle can be
 * reached by the lookup and by the LevelHasSet event; the once flag lets just the first of them
 * spawn. The later handlers use currentLevel, levelModel and arrow unchecked and so rely on
 * initVehicle having run and on the scene data being filled in. Hits on cars end a level by
 * raising TimerOver with a reason.
 */
#include "vehicle/vehicle_manager_controller.h"

#include <algorithm>

#include "core/game_constants.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/pref_keys.h"
#include "core/vehicle_delegates.h"
#include "level/level_controller.h"
#include "platform/log.h"
#include "platform/prefs.h"

using ql::GameObject;
using ql::Ref;

Ref<VehicleManagerController> VehicleManagerController::vmc;

void VehicleManagerController::Start() {
  // A later controller doesn't replace the one already held, though it still runs the rest of
  // Start.
  if (!vmc) vmc = this;
  // Must come before the subscriptions and the lookup, since both lead to initVehicle, which uses
  // currentTaxi - 1 as an index. An absent key reads as 0, which is out of range and ends as
  // vehicle 1 with a warning.
  currentTaxi = ClampedVehicleNumber(ql::PlayerPrefs::GetInt(PrefKeys::kCurrentTaxi, 0));
  SubscribeToScene();
  InitializeVehicle();
}

// The stored number picks a template, so one the showroom should never have written is brought
// onto a real vehicle instead.
int VehicleManagerController::ClampedVehicleNumber(int stored) const {
  // The upper limit is the smaller of the scene's list and the known vehicle count. With a limit
  // of 4, a stored 6 becomes 4 and a stored 0 becomes 1. An empty list still gives 1.
  const int templates = static_cast<int>(std::min<size_t>(vehicles.size(), PrefKeys::kVehicleCount));
  if (stored >= 1 && stored <= templates) return stored;
  const int clamped = stored < 1 || templates < 1 ? 1 : templates;
  ql::Log::Warning(ql::Str("stored ", PrefKeys::kCurrentTaxi, " ", stored, " is outside 1..", templates,
                           "; using vehicle ", clamped));
  return clamped;
}

void VehicleManagerController::SubscribeToScene() {
  // Both hubs have to exist by now, as neither is checked before use.
  auto level = LevelDelegates::Instance();
  auto vehicle = VehicleDelegates::Instance();
  level->LevelHasSet.Subscribe(this, &VehicleManagerController::initVehicle);
  vehicle->InitiateOtherVehicle.Subscribe(this, &VehicleManagerController::InitOtherVehicle);
  vehicle->PlayCutScene.Subscribe(this, &VehicleManagerController::PlayCutScene);
  level->TimerOver.Subscribe(this, &VehicleManagerController::TimeOver);
  vehicle->DestionationVisible.Subscribe(this, &VehicleManagerController::DestionationVisible);
  level->ReachedCustomer.Subscribe(this, &VehicleManagerController::HandleUserReachedCustomer);
  level->CustomerInTaxi.Subscribe(this, &VehicleManagerController::CustomerInTaxi);
  vehicle->CarHit.Subscribe(this, &VehicleManagerController::CarHit);
  vehicle->ShowBikeCustomers.Subscribe(this, &VehicleManagerController::ShowBikeCustomers);
  vehicle->HideBikeCustomers.Subscribe(this, &VehicleManagerController::HideBikeCustomers);
}

// The level controller may have announced its level before we subscribed; look it up directly
// so the vehicle appears whichever of us started first.
void VehicleManagerController::InitializeVehicle() {
  const GameMode mode = StoredGameMode();
  const GameModeInfo& info = ModeInfo(mode);
  // The career and stunt keys are written on first run; the others may still be absent.
  const int fallback = mode == GameMode::City || mode == GameMode::Stunt ? 1 : 0;
  // The children of the LevelController's object are the levels, in order: level 3 is child 2.
  GameObject& container = ql::FindObjectOfType<LevelController>()->gameObject();
  const int levels = static_cast<int>(container.childCount());
  int level = ql::PlayerPrefs::GetInt(info.currentLevelKey, fallback);
  if (level < 1 || level > levels) {
    // With ten levels a stored 12 becomes 10 and a stored 0 becomes 1. In modes other than City
    // and Stunt an absent key reads as 0, so it takes this path to level 1.
    const int clamped = level < 1 || levels < 1 ? 1 : levels;
    ql::Log::Warning(ql::Str("stored ", info.currentLevelKey, " ", level, " is outside 1..", levels,
                             "; placing the vehicle on level ", clamped));
    level = clamped;
  }
  initVehicle(container.child(static_cast<size_t>(level - 1)));
}

// Each call refreshes the level, its marker and its model, but a vehicle that has been spawned
// stays where it is.
void VehicleManagerController::initVehicle(Ref<GameObject> levelGO) {
  currentLevel = levelGO;
  // The first child of a level is the spawn marker. It must be set before InstantiateVehicle,
  // which places the copy on it.
  spawnPosition = levelGO->child(0);
  if (!once) {
    InstantiateVehicle(Template(static_cast<size_t>(currentTaxi - 1)));
    once = true;
  }
  // Filled in after the spawn, so nothing that InstantiateVehicle calls may count on this level's
  // model yet.
  levelModel = levelGO->GetComponent<LevelModel>();
}

void VehicleManagerController::InstantiateVehicle(Ref<GameObject> vehicleTemplate) {
  currentTaxiGO = ql::Instantiate(*vehicleTemplate);
  // The templates wait inactive in the scene, so the copy is switched on once it is in place.
  PlaceAt(*currentTaxiGO, *spawnPosition);
  currentTaxiGO->SetActive(true);
  vehicleCamera->SetPlayerCar(currentTaxiGO.get());
  // Raised once the copy is placed, active and handed to the camera, but before the dashboard
  // controls, the mode's framing and isVehicleSet are in place.
  VehicleDelegates::Instance()->VehicleHasSet.Raise(currentTaxiGO);
  dashboardInputs->carController = currentTaxiGO->GetComponent<ql::CarController>();
  SetCameraForMode();
  TakeOverEndCamera();
  // Set last, so true means that every step above has run.
  isVehicleSet = true;
}

// Takes over position and rotation; the object's scale is left alone.
void VehicleManagerController::PlaceAt(GameObject& object, const GameObject& marker) {
  object.transform().SetPosition(marker.transform().position());
  object.transform().SetRotation(marker.transform().rotation());
}

// The off-road modes ride close behind the bike; the career mode keeps the scene's framing.
void VehicleManagerController::SetCameraForMode() {
  auto frame = [this](float height, float distance) {
    vehicleCamera->tpsHeight = height;
    vehicleCamera->tpsDistance = distance;
  };
  // Height comes first, then distance: Stunt has the widest framing at 2.3 and 2.9, the three
  // modes that share a case the tightest at 1.3 and 1.7.
  switch (StoredGameMode()) {
    case GameMode::Stunt: frame(2.3f, 2.9f); break;
    case GameMode::Taxi: frame(1.7f, 2.0f); break;
    case GameMode::Survival:
    case GameMode::TimeAttack:
    case GameMode::LoopCount: frame(1.3f, 1.7f); break;
    case GameMode::City: break;
  }
}

void VehicleManagerController::TakeOverEndCamera() {
  // An end camera already assigned is left as it is, active or not. Just one found by its tag is
  // switched off here.
  if (endcam) return;
  endcam = ql::FindWithTag("endCam");
  if (endcam) endcam->SetActive(false);
}

void VehicleManagerController::InitOtherVehicle() {
  // Cop and spy are tested first, so they win if a level is marked criminal as well. A level with
  // none of the three flags gets no second vehicle.
  if (levelModel->isCop || levelModel->isSpy) InstantiateOtherVehicle(Template(kCopVehicle));
  else if (levelModel->isCriminal) InstantiateOtherVehicle(Template(kCriminalVehicle));
}

Ref<GameObject> VehicleManagerController::Template(size_t index) const {
  // The index counts from 0. A negative number cast to size_t turns into a huge one, so it fails
  // this same check; the caller then gets an empty reference.
  QL_ERR_FAIL_COND_V(index >= vehicles.size(), nullptr,
                     ql::Str(gameObject().path(), ": `vehicles` has ", vehicles.size(), " entries, entry ", index,
                             " is needed; give the scene all six vehicle templates"));
  return vehicles[index];
}

// The entry itself is moved, never copied: raising the event again brings the same car back.
void VehicleManagerController::InstantiateOtherVehicle(Ref<GameObject> vehicle) {
  // The fourth child of a level marks the second vehicle's place, so a level that uses one needs
  // at least four children.
  Ref<GameObject> marker = currentLevel->child(3);
  otherVehicleGO = vehicle;
  PlaceAt(*otherVehicleGO, *marker);
  otherVehicleGO->SetActive(true);
}

// This class listens to the same event, so raising it also sets its own isCustomerInTaxi.
void VehicleManagerController::PlayCutScene() { LevelDelegates::Instance()->CustomerInTaxi.Raise(); }

void VehicleManagerController::TimeOver(const std::string&) {}

// The arrow guides the player just while the destination is out of view.
void VehicleManagerController::DestionationVisible(bool visible) { arrow->SetActive(!visible); }

void VehicleManagerController::HandleUserReachedCustomer() {
  // In criminal levels the arrow goes away one second after the customer is reached. A later
  // DestionationVisible(false) switches it on again.
  if (levelModel->isCriminal) StartCoroutine(Hell());
}

ql::Routine VehicleManagerController::Hell() {
  co_await ql::WaitSeconds{1.0f};
  arrow->SetActive(false);
}

void VehicleManagerController::CustomerInTaxi() { isCustomerInTaxi = true; }

// No latch: every hit at or over the limit reports again.
void VehicleManagerController::CarHit() {
  // Counted before the event goes out, so a listener that reads carHitCount finds this hit
  // included.
  ++carHitCount;
  GameDelegates::Instance()->InitDamageBar.Raise();
  if (levelModel->isCop) {
    // The first four hits pass and the fifth raises "caught". The return below keeps the vehicle's
    // strength out of cop levels.
    if (carHitCount >= kCopHitLimit) LevelDelegates::Instance()->TimerOver.Raise("caught");
    return;
  }
  // The strength is stored per vehicle and defaults to 5. With a strength of 7, hits one to six
  // pass and the seventh raises "busted".
  const int strength = ql::PlayerPrefs::GetInt(PrefKeys::VehicleStrengthKey(currentTaxi), 5);
  if (carHitCount >= strength) LevelDelegates::Instance()->TimerOver.Raise("busted");
}

void VehicleManagerController::ShowBikeCustomers() {}
void VehicleManagerController::HideBikeCustomers() {}

void VehicleManagerController::ResetBike() {
  // Before the spawn there is nothing to reset, so an early call is harmless.
  if (!currentTaxiGO) return;
  currentTaxiGO->GetComponent<ql::CarController>()->ResetVehicle();
}

void VehicleManagerController::SetTexture() {
  const int number = GameConstants::textureNo;
  // A number outside 0 to 3 is ignored silently and the present texture stays. One within the
  // range but without an entry is logged: with three textures, number 3 ends at the check below.
  if (number < 0 || number > 3) return;
  QL_ERR_FAIL_COND(static_cast<size_t>(number) >= atvTexture.size(),
                   ql::Str(gameObject().path(), ": `atvTexture` has no entry ", number, "; give the scene four body textures"));
  // The texture is set on the material itself, not on one vehicle.
  Atv_Mat->mainTexture = atvTexture[static_cast<size_t>(number)];
}

QL_REGISTER_COMPONENT(VehicleManagerController) {
  t.Order(-10);
  t.Field("vehicleCamera", &VehicleManagerController::vehicleCamera);
  t.Field("dashboardInputs", &VehicleManagerController::dashboardInputs);
  t.Field("vehicles", &VehicleManagerController::vehicles);
  t.Field("endcam", &VehicleManagerController::endcam);
  t.Field("arrow", &VehicleManagerController::arrow);
  t.Field("Atv_Mat", &VehicleManagerController::Atv_Mat);
  t.Field("atvTexture", &VehicleManagerController::atvTexture);
  t.Field("currentTaxi", &VehicleManagerController::currentTaxi);
  t.Field("currentLevel", &VehicleManagerController::currentLevel);
  t.Field("spawnPosition", &VehicleManagerController::spawnPosition);
  t.Field("currentTaxiGO", &VehicleManagerController::currentTaxiGO);
  t.Field("otherVehicleGO", &VehicleManagerController::otherVehicleGO);
  t.Field("levelModel", &VehicleManagerController::levelModel);
  t.Field("carHitCount", &VehicleManagerController::carHitCount);
  t.Field("once", &VehicleManagerController::once);
  t.Field("isVehicleSet", &VehicleManagerController::isVehicleSet);
  t.Field("isCustomerInTaxi", &VehicleManagerController::isCustomerInTaxi);
  t.Method("InitializeVehicle", &VehicleManagerController::InitializeVehicle);
  t.Method("InitOtherVehicle", &VehicleManagerController::InitOtherVehicle);
  t.Method("PlayCutScene", &VehicleManagerController::PlayCutScene);
  t.Method("TimeOver", &VehicleManagerController::TimeOver);
  t.Method("DestionationVisible", &VehicleManagerController::DestionationVisible);
  t.Method("HandleUserReachedCustomer", &VehicleManagerController::HandleUserReachedCustomer);
  t.Method("CustomerInTaxi", &VehicleManagerController::CustomerInTaxi);
  t.Method("CarHit", &VehicleManagerController::CarHit);
  t.Method("ShowBikeCustomers", &VehicleManagerController::ShowBikeCustomers);
  t.Method("HideBikeCustomers", &VehicleManagerController::HideBikeCustomers);
  t.Method("ResetBike", &VehicleManagerController::ResetBike);
  t.Method("SetTexture", &VehicleManagerController::SetTexture);
}
