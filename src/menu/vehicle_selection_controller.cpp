/*
 * Runs a screen that shows one of six vehicles at a time, sells them for coins and hands the
 * chosen one on through the preference store. mainCar is the number the display follows: the arrow
 * handlers change it, then ShowVehicle refreshes model, price, strength text, lock controls and
 * bars. The saved vehicle and the unlocked flags are read on the first enable; a purchase then
 * updates the store and the flag in memory together. Choosing or buying saves the number and opens
 * the level screen for the stored game mode. Apart from this, Update turns the camera's parent and
 * adjusts the field of view.
 */
#include "menu/vehicle_selection_controller.h"

#include <algorithm>
#include <array>

#include "core/pref_keys.h"
#include "menu/front_end.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/time.h"

using namespace ql;

using V = VehicleSelectionController;

// The strings are the names that scene data and bindings go by, odd spellings such as
// SuvivalLevelSelectionCanvas included, so renaming a member must leave its string as it is.
QL_REGISTER_COMPONENT(VehicleSelectionController) {
  t.Field("taxi_1", &V::taxi_1);
  t.Field("taxi_2", &V::taxi_2);
  t.Field("taxi_3", &V::taxi_3);
  t.Field("taxi_4", &V::taxi_4);
  t.Field("taxi_5", &V::taxi_5);
  t.Field("taxi_6", &V::taxi_6);
  t.Field("taxi1Amount", &V::taxi1Amount);
  t.Field("taxi2Amount", &V::taxi2Amount);
  t.Field("taxi3Amount", &V::taxi3Amount);
  t.Field("taxi4Amount", &V::taxi4Amount);
  t.Field("taxi5Amount", &V::taxi5Amount);
  t.Field("taxi6Amount", &V::taxi6Amount);
  t.Field("taxi1Acc", &V::taxi1Acc);
  t.Field("taxi2Acc", &V::taxi2Acc);
  t.Field("taxi3Acc", &V::taxi3Acc);
  t.Field("taxi4Acc", &V::taxi4Acc);
  t.Field("taxi5Acc", &V::taxi5Acc);
  t.Field("taxi6Acc", &V::taxi6Acc);
  t.Field("taxi1Con", &V::taxi1Con);
  t.Field("taxi2Con", &V::taxi2Con);
  t.Field("taxi3Con", &V::taxi3Con);
  t.Field("taxi4Con", &V::taxi4Con);
  t.Field("taxi5Con", &V::taxi5Con);
  t.Field("taxi6Con", &V::taxi6Con);
  t.Field("taxi1Stre", &V::taxi1Stre);
  t.Field("taxi2Stre", &V::taxi2Stre);
  t.Field("taxi3Stre", &V::taxi3Stre);
  t.Field("taxi4Stre", &V::taxi4Stre);
  t.Field("taxi5Stre", &V::taxi5Stre);
  t.Field("taxi6Stre", &V::taxi6Stre);
  t.Field("taxi1Fuel", &V::taxi1Fuel);
  t.Field("taxi2Fuel", &V::taxi2Fuel);
  t.Field("taxi3Fuel", &V::taxi3Fuel);
  t.Field("taxi4Fuel", &V::taxi4Fuel);
  t.Field("taxi5Fuel", &V::taxi5Fuel);
  t.Field("taxi6Fuel", &V::taxi6Fuel);
  t.Field("taxi1Unlocked", &V::taxi1Unlocked);
  t.Field("taxi2Unlocked", &V::taxi2Unlocked);
  t.Field("taxi3Unlocked", &V::taxi3Unlocked);
  t.Field("taxi4Unlocked", &V::taxi4Unlocked);
  t.Field("taxi5Unlocked", &V::taxi5Unlocked);
  t.Field("taxi6Unlocked", &V::taxi6Unlocked);

  t.Field("mainMenuCanvas", &V::mainMenuCanvas);
  t.Field("vehicleSelectionCanvas", &V::vehicleSelectionCanvas);
  t.Field("garage", &V::garage);
  t.Field("levelSelectionCanvas", &V::levelSelectionCanvas);
  t.Field("levelSelectionCanvas_stunt", &V::levelSelectionCanvas_stunt);
  t.Field("taxiLevelSelectionCanvas", &V::taxiLevelSelectionCanvas);
  t.Field("SuvivalLevelSelectionCanvas", &V::SuvivalLevelSelectionCanvas);
  t.Field("TimeAttackLevelSelectionCanvas", &V::TimeAttackLevelSelectionCanvas);
  t.Field("loopCountLevelSelectionCanvas", &V::loopCountLevelSelectionCanvas);

  t.Field("btnLeft", &V::btnLeft);
  t.Field("btnRight", &V::btnRight);
  t.Field("btnUnlock", &V::btnUnlock);
  t.Field("btnSelect", &V::btnSelect);
  t.Field("iconLock", &V::iconLock);
  t.Field("PriceOfBike", &V::PriceOfBike);
  t.Field("myCoinsTxt", &V::myCoinsTxt);
  t.Field("taxiCoinsTxt", &V::taxiCoinsTxt);
  t.Field("strengthTxt", &V::strengthTxt);
  t.Field("acceleration", &V::acceleration);
  t.Field("controls", &V::controls);
  t.Field("strength", &V::strength);
  t.Field("fuel", &V::fuel);
  t.Field("infoDialog", &V::infoDialog);
  t.Field("buttonSound", &V::buttonSound);
  t.Field("scrollSound", &V::scrollSound);
  t.Field("TrailBikeSound", &V::TrailBikeSound);
  t.Field("SelectionSound", &V::SelectionSound);
  t.Field("MainMenuSound", &V::MainMenuSound);
  t.Field("cameraRotateSpeed", &V::cameraRotateSpeed);
  t.Field("x", &V::x);
  t.Field("mainCar", &V::mainCar);

  t.Method("LeftButtonClicked", &V::LeftButtonClicked);
  t.Method("RightButtonClicked", &V::RightButtonClicked);
  t.Method("SelectButtonClicked", &V::SelectButtonClicked);
  t.Method("UnlockButtonClicked", &V::UnlockButtonClicked);
  t.Method("BackButtonClicked", &V::BackButtonClicked);
  t.Method("WatchVideoForCoins", &V::WatchVideoForCoins);
  t.Method("RewardedVideoComplete", &V::RewardedVideoComplete);
  t.Method("ManageStats", &V::ManageStats);
  t.Method("CheckForLock", &V::CheckForLock);
  t.Method("ShowInfoDialog", &V::ShowInfoDialog);
  t.Method("LittleDelay", &V::LittleDelay);
}

// One vehicle's fields, so that vehicle N is looked up once instead of switched on everywhere.
struct VehicleSelectionController::Vehicle {
  // Pointers to members, not to values: an entry belongs to no instance and is applied with
  // this->*. Their order is the order of each row in VehicleOf; six of them share the type int, so
  // swapping two would still compile.
  Ref<GameObject> V::*model;
  int V::*price;
  int V::*acc;
  int V::*con;
  int V::*stre;
  int V::*fuel;
  int V::*unlocked;
};

namespace {

bool IsVehicle(int number) { return number >= 1 && number <= V::kVehicles; }

// As the engine's lerp: the step is held within 0..1, so a long frame never overshoots.
float Lerp(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }

// Switches on the first count children and switches off the rest: with count 4, children 0 to 3 go
// on and 4 to 13 go off, which clears what the previous vehicle left. The loop also stops at the
// number of children the bar really has.
void ShowLeadingSegments(const Ref<GameObject>& bar, int count) {
  if (!bar) return;
  for (int i = 0; i < V::kBarSegments && i < static_cast<int>(bar->childCount()); ++i)
    bar->childPtr(static_cast<size_t>(i))->SetActive(i < count);
}

}  // namespace

// The number is clamped before indexing, so 0 gives the entry of taxi_1 and 9 that of taxi_6.
// Callers that must treat a bad number differently test it themselves, as ManageStats and
// UnlockButtonClicked do.
const VehicleSelectionController::Vehicle& VehicleSelectionController::VehicleOf(int number) {
  static constexpr std::array<Vehicle, kVehicles> kVehicleFields = {{
      {&V::taxi_1, &V::taxi1Amount, &V::taxi1Acc, &V::taxi1Con, &V::taxi1Stre, &V::taxi1Fuel, &V::taxi1Unlocked},
      {&V::taxi_2, &V::taxi2Amount, &V::taxi2Acc, &V::taxi2Con, &V::taxi2Stre, &V::taxi2Fuel, &V::taxi2Unlocked},
      {&V::taxi_3, &V::taxi3Amount, &V::taxi3Acc, &V::taxi3Con, &V::taxi3Stre, &V::taxi3Fuel, &V::taxi3Unlocked},
      {&V::taxi_4, &V::taxi4Amount, &V::taxi4Acc, &V::taxi4Con, &V::taxi4Stre, &V::taxi4Fuel, &V::taxi4Unlocked},
      {&V::taxi_5, &V::taxi5Amount, &V::taxi5Acc, &V::taxi5Con, &V::taxi5Stre, &V::taxi5Fuel, &V::taxi5Unlocked},
      {&V::taxi_6, &V::taxi6Amount, &V::taxi6Acc, &V::taxi6Con, &V::taxi6Stre, &V::taxi6Fuel, &V::taxi6Unlocked},
  }};
  return kVehicleFields[static_cast<size_t>(std::clamp(number, 1, kVehicles) - 1)];
}

int& VehicleSelectionController::UnlockedFlag(int number) { return this->*VehicleOf(number).unlocked; }

// ---- Opening -----------------------------------------------------------------------------------

void VehicleSelectionController::Awake() {
  frontend::CheckRequired(*this, {{"vehicleSelectionCanvas", vehicleSelectionCanvas.live()},
                                  {"garage", garage.live()},
                                  {"mainMenuCanvas", mainMenuCanvas.live()},
                                  {"taxi_1", taxi_1.live()},
                                  {"taxi_2", taxi_2.live()},
                                  {"taxi_3", taxi_3.live()},
                                  {"taxi_4", taxi_4.live()},
                                  {"taxi_5", taxi_5.live()},
                                  {"taxi_6", taxi_6.live()},
                                  {"levelSelectionCanvas", levelSelectionCanvas.live()},
                                  {"levelSelectionCanvas_stunt", levelSelectionCanvas_stunt.live()},
                                  {"taxiLevelSelectionCanvas", taxiLevelSelectionCanvas.live()},
                                  {"SuvivalLevelSelectionCanvas", SuvivalLevelSelectionCanvas.live()},
                                  {"TimeAttackLevelSelectionCanvas", TimeAttackLevelSelectionCanvas.live()},
                                  {"loopCountLevelSelectionCanvas", loopCountLevelSelectionCanvas.live()}});
}

void VehicleSelectionController::OnEnable() {
  frontend::SetShown(mainMenuCanvas, false);
  frontend::SetShown(levelSelectionCanvas, false);
  if (!opened_) OpenFirstTime();
}

// Later openings in the same scene keep the vehicle last displayed, the flags and the music.
void VehicleSelectionController::OpenFirstTime() {
  opened_ = true;
  frontend::SetShown(SelectionSound, true);
  frontend::SetShown(MainMenuSound, false);
  const int stored = PlayerPrefs::GetInt(PrefKeys::kCurrentTaxi, 1);
  mainCar = std::clamp(stored, 1, kVehicles);
  if (mainCar != stored)
    Log::Warning(Str("showroom: stored vehicle ", stored, " is outside 1..", kVehicles, "; showing ", mainCar));
  // The flags and mainCar must be in place before ShowVehicle, which passes the flag to
  // CheckForLock. With the flags still at 0, an owned vehicle would appear locked.
  LoadUnlockedFlags();
  ShowCoins(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0));
  ShowVehicle(mainCar);
  ShowArrowsFor(mainCar);
}

void VehicleSelectionController::LoadUnlockedFlags() {
  // A vehicle without a stored flag loads as 0, which counts as locked, vehicle 1 included. Its
  // default price of 0 lets UnlockButtonClicked succeed even with no coins.
  for (int n = 1; n <= kVehicles; ++n) UnlockedFlag(n) = PlayerPrefs::GetInt(PrefKeys::VehicleUnlockedKey(n), 0);
}

void VehicleSelectionController::ShowCoins(int balance) {
  if (myCoinsTxt) myCoinsTxt->text = std::to_string(balance);
}

// The printed strength is the store's (what play uses); the bars are the showroom's own table.
void VehicleSelectionController::ShowVehicle(int number) {
  for (int n = 1; n <= kVehicles; ++n) frontend::SetShown(this->*VehicleOf(n).model, n == number);
  if (taxiCoinsTxt) taxiCoinsTxt->text = std::to_string(this->*VehicleOf(number).price);
  if (strengthTxt)
    strengthTxt->text =
        "Strength: " + std::to_string(PlayerPrefs::GetInt(PrefKeys::VehicleStrengthKey(number), kStrengthShownWhenAbsent));
  CheckForLock(UnlockedFlag(number));
  // Takes no number and reads mainCar, so callers set mainCar before ShowVehicle; otherwise the
  // bars would belong to a different vehicle than the model and price.
  ManageStats();
}

void VehicleSelectionController::ShowArrowsFor(int number) {
  frontend::SetShown(btnLeft, number != 1);
  frontend::SetShown(btnRight, number != kVehicles);
}

// The argument is the unlocked flag, despite its name: 1 means owned, and any other value shows
// the lock, the price and btnUnlock in place of btnSelect.
void VehicleSelectionController::CheckForLock(int isLocked) {
  const bool owned = isLocked == 1;
  frontend::SetShown(btnSelect, owned);
  frontend::SetShown(iconLock, !owned);
  frontend::SetShown(PriceOfBike, !owned);
  frontend::SetShown(btnUnlock, !owned);
}

void VehicleSelectionController::ManageStats() {
  // A number outside 1 to 6 empties the bars instead of showing those of the clamped entry. With
  // the default values, vehicle 3 lights 11, 9, 10 and 9 segments in the order of the calls below.
  const bool known = IsVehicle(mainCar);
  const Vehicle& v = VehicleOf(mainCar);
  ShowLeadingSegments(acceleration, known ? this->*v.acc : 0);
  ShowLeadingSegments(controls, known ? this->*v.con : 0);
  ShowLeadingSegments(strength, known ? this->*v.stre : 0);
  ShowLeadingSegments(fuel, known ? this->*v.fuel : 0);
}

// ---- Arrows ------------------------------------------------------------------------------------
// The arrow at either end is hidden; a call past the end (from a script) changes nothing.

void VehicleSelectionController::RightButtonClicked() {
  const int from = mainCar;
  if (from < 1 || from >= kVehicles) return;
  frontend::Click(scrollSound);
  mainCar = from + 1;
  ShowVehicle(mainCar);
  if (from == 1) frontend::SetShown(btnLeft, true);
  if (mainCar == kVehicles) frontend::SetShown(btnRight, false);
}

void VehicleSelectionController::LeftButtonClicked() {
  const int from = mainCar;
  if (from <= 1 || from > kVehicles) return;
  frontend::Click(scrollSound);
  mainCar = from - 1;
  ShowVehicle(mainCar);
  if (mainCar == 1) frontend::SetShown(btnLeft, false);
  // The right arrow is hidden on vehicle 6 alone, so this matters for the step from 6 to 5; from 4
  // or 5 the arrow is already shown.
  if (from >= 4) frontend::SetShown(btnRight, true);
  if (mainCar == 2) frontend::Click(TrailBikeSound);
}

// ---- Choosing and buying ------------------------------------------------------------------------

void VehicleSelectionController::SelectButtonClicked() {
  frontend::Click(buttonSound);
  // Saved before the level screen opens, so that what runs there can read the choice. The handler
  // relies on CheckForLock to offer btnSelect for owned vehicles only.
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, mainCar);
  OpenLevelSelection();
}

void VehicleSelectionController::UnlockButtonClicked() {
  // A number outside 2 to 6 buys vehicle 1. Without this step a 9 would reach VehicleOf and be
  // clamped to vehicle 6.
  const int number = mainCar >= 2 && mainCar <= kVehicles ? mainCar : 1;
  const int price = this->*VehicleOf(number).price;
  const int balance = PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0);
  // An exact balance is enough: 40000 coins buy a vehicle priced 40000 and leave 0, while 45000
  // leave 5000. A refusal returns before anything is stored, and the showroom stays open.
  if (balance < price) {
    ShowInfoDialog(kNotEnoughCoins);
    return;
  }
  // The price is widened before it is negated, because the negative of the lowest int does not fit
  // an int.
  const int left = frontend::SaturatingAdd(balance, -static_cast<long long>(price));
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, left);
  PlayerPrefs::SetInt(PrefKeys::VehicleUnlockedKey(number), 1);
  // The flags are loaded on the first opening only, so without this line a later visit in the same
  // scene would still show the vehicle as locked.
  UnlockedFlag(number) = 1;
  CheckForLock(1);
  ShowCoins(left);
  mainCar = number;
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, number);
  frontend::Click(buttonSound);
  OpenLevelSelection();
}

Ref<GameObject> VehicleSelectionController::LevelScreenOf(int mode) const {
  switch (static_cast<GameMode>(mode)) {
    case GameMode::City: return levelSelectionCanvas;
    case GameMode::Stunt: return levelSelectionCanvas_stunt;
    case GameMode::Taxi: return taxiLevelSelectionCanvas;
    case GameMode::Survival: return SuvivalLevelSelectionCanvas;
    case GameMode::TimeAttack: return TimeAttackLevelSelectionCanvas;
    case GameMode::LoopCount: return loopCountLevelSelectionCanvas;
  }
  return {};
}

void VehicleSelectionController::OpenLevelSelection() {
  frontend::SetShown(LevelScreenOf(static_cast<int>(StoredGameMode())), true);
  frontend::SetShown(vehicleSelectionCanvas, false);
  frontend::SetShown(garage, false);
}

// ---- Message dialog ----------------------------------------------------------------------------

void VehicleSelectionController::ShowInfoDialog(std::string txt) {
  // With no dialog the message is dropped and no timer starts. If the dialog's first child has no
  // Text, the dialog still opens, but without the new message.
  if (!infoDialog) return;
  infoDialog->SetActive(true);
  if (Ref<GameObject> holder = infoDialog->child(0)) {
    if (Ref<Text> label = holder->GetComponent<Text>()) label->text = std::move(txt);
  }
  Invoke("LittleDelay", kInfoDialogSeconds);
}

void VehicleSelectionController::LittleDelay() { frontend::SetShown(infoDialog, false); }

// ---- Back and coins by video --------------------------------------------------------------------

void VehicleSelectionController::BackButtonClicked() {
  frontend::Click(buttonSound);
  frontend::SetShown(mainMenuCanvas, true);
  frontend::SetShown(SelectionSound, false);
  frontend::SetShown(MainMenuSound, true);
  frontend::SetShown(vehicleSelectionCanvas, false);
  frontend::SetShown(garage, false);
  frontend::ShowInterstitial();
}

void VehicleSelectionController::WatchVideoForCoins() { frontend::Click(buttonSound); }

// Reached only through a binding of the scene (a reward callback or a control).
void VehicleSelectionController::RewardedVideoComplete() {
  const int balance = frontend::SaturatingAdd(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0), kVideoRewardCoins);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, balance);
  ShowCoins(balance);
  frontend::LogEvent("Video_Reward_for_Coins_Level_No_" + std::to_string(PlayerPrefs::GetInt(PrefKeys::kCurrentLevel, 1)),
                     "RewardedVideoComplete", "Reward");
}

// ---- Camera orbit ------------------------------------------------------------------------------

void VehicleSelectionController::Update() { OrbitCamera(); }

// A slow idle spin of the rig around the vehicle; one finger drags it faster and zooms in,
// and letting go eases back to the idle spin and the wider view.
void VehicleSelectionController::OrbitCamera() {
  const float dt = Time::deltaTime();
  float movementX = 0.0f;
  // Called before the camera test so that the finger's last position stays current in frames
  // without a camera; otherwise the next drag could start with a jump.
  const bool dragging = OneFingerDrag(movementX);
  Ref<Camera> camera = Camera::main();
  if (!camera) return;
  if (dragging) {
    // The movement is held to 2 either way before scaling, so at speed 5 the target is at most 10
    // degrees a frame. From x = 0 and a frame of 0.02 s the factor is 0.1, so x becomes 1 and the
    // turn builds up over several frames.
    x = Lerp(x, std::clamp(movementX, -2.0f, 2.0f) * cameraRotateSpeed, 5.0f * dt);
    // The clamp brings an outside value into 50 to 60 at once; then it narrows towards 50. At 60
    // and 0.02 s it goes to 59.8.
    camera->fieldOfView = Lerp(std::clamp(camera->fieldOfView, 50.0f, 60.0f), 50.0f, dt);
  } else {
    // The idle target is a hundredth of the speed, 0.05 degrees a frame at speed 5. After a drag
    // the other way, the spin slows, passes zero and resumes in the idle direction.
    x = Lerp(x, cameraRotateSpeed * 0.01f, 5.0f * dt);
    camera->fieldOfView = Lerp(camera->fieldOfView, 60.0f, dt);
  }
  if (GameObject* rig = camera->gameObject().parent()) {
    // About the world's up axis, so the rig's pitch and roll stay as they are.
    Transform& t = rig->transform();
    // The yaw is the left factor, which applies it after the present rotation; as the right factor
    // it would turn about the rig's own, possibly tilted, axis.
    t.SetRotation(glm::angleAxis(glm::radians(x), glm::vec3(0.0f, 1.0f, 0.0f)) * t.rotation());
  }
}

// The touch API gives positions only, so the movement since the last frame is kept here.
bool VehicleSelectionController::OneFingerDrag(float& movementX) {
  const std::vector<Touch>& touches = Device::touches();
  // No finger, or more than one, forgets the finger. When a second finger lifts, the remaining one
  // starts afresh, so the view does not jump.
  if (touches.size() != 1) {
    fingerSeen_ = false;
    return false;
  }
  const Touch& finger = touches.front();
  const bool sameFinger = fingerSeen_ && finger.fingerId == fingerId_;
  // A first or different finger gives 0, having no earlier position to compare with. The same
  // finger going from 100 to 108 gives 8.
  movementX = sameFinger ? finger.position.x - fingerX_ : 0.0f;
  fingerSeen_ = true;
  fingerId_ = finger.fingerId;
  fingerX_ = finger.position.x;
  // A finger held still has its position recorded but returns false, so the camera eases to the
  // idle spin until the finger moves again.
  return finger.phase == TouchPhase::Moved;
}
