#pragma once
// The showroom: six quad bikes shown one at a time in a garage, each with its price, strength
// and stat bars; buying with coins, choosing one, and the slow camera orbit the player can drag.
#include <string>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/ui.h"

class VehicleSelectionController : public ql::Component {
  QL_COMPONENT(VehicleSelectionController)
 public:
  // ---- Scene data: the vehicles ----
  ql::Ref<ql::GameObject> taxi_1, taxi_2, taxi_3, taxi_4, taxi_5, taxi_6;
  int taxi1Amount = 0, taxi2Amount = 40000, taxi3Amount = 100000, taxi4Amount = 160000, taxi5Amount = 360000,
      taxi6Amount = 750000;
  // Bar counts, at most kBarSegments each.
  int taxi1Acc = 4, taxi2Acc = 4, taxi3Acc = 11, taxi4Acc = 10, taxi5Acc = 13, taxi6Acc = 11;
  int taxi1Con = 3, taxi2Con = 6, taxi3Con = 9, taxi4Con = 12, taxi5Con = 13, taxi6Con = 14;
  int taxi1Stre = 5, taxi2Stre = 7, taxi3Stre = 10, taxi4Stre = 11, taxi5Stre = 13, taxi6Stre = 12;
  int taxi1Fuel = 4, taxi2Fuel = 8, taxi3Fuel = 9, taxi4Fuel = 11, taxi5Fuel = 12, taxi6Fuel = 14;
  // 1 = owned; loaded from the store when the showroom first opens.
  int taxi1Unlocked = 0, taxi2Unlocked = 0, taxi3Unlocked = 0, taxi4Unlocked = 0, taxi5Unlocked = 0,
      taxi6Unlocked = 0;

  // ---- Scene data: screens ----
  ql::Ref<ql::GameObject> mainMenuCanvas;
  ql::Ref<ql::GameObject> vehicleSelectionCanvas;
  ql::Ref<ql::GameObject> garage;
  ql::Ref<ql::GameObject> levelSelectionCanvas;
  ql::Ref<ql::GameObject> levelSelectionCanvas_stunt;
  ql::Ref<ql::GameObject> taxiLevelSelectionCanvas;
  ql::Ref<ql::GameObject> SuvivalLevelSelectionCanvas;
  ql::Ref<ql::GameObject> TimeAttackLevelSelectionCanvas;
  ql::Ref<ql::GameObject> loopCountLevelSelectionCanvas;

  // ---- Scene data: controls, texts, bars, sounds ----
  ql::Ref<ql::GameObject> btnLeft, btnRight, btnUnlock, btnSelect, iconLock, PriceOfBike;
  ql::Ref<ql::Text> myCoinsTxt, taxiCoinsTxt, strengthTxt;
  ql::Ref<ql::GameObject> acceleration, controls, strength, fuel;  // kBarSegments children each
  ql::Ref<ql::GameObject> infoDialog;                              // child 0 holds the text
  ql::Ref<ql::AudioSource> buttonSound, scrollSound, TrailBikeSound;
  ql::Ref<ql::GameObject> SelectionSound, MainMenuSound;

  // ---- Camera orbit ----
  float cameraRotateSpeed = 5.0f;
  float x = 0.0f;  // yaw step, degrees per frame

  int mainCar = 1;  // the vehicle on display, 1..6

  static constexpr int kVehicles = 6;
  static constexpr int kBarSegments = 14;
  static constexpr int kStrengthShownWhenAbsent = 5;
  static constexpr int kVideoRewardCoins = 50;
  static constexpr float kInfoDialogSeconds = 2.0f;  // scaled time
  static constexpr const char* kNotEnoughCoins =
      "Opps! You don't have enough coins. Play the game to earn some extra.";

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  void LeftButtonClicked();
  void RightButtonClicked();
  void SelectButtonClicked();
  void UnlockButtonClicked();
  void BackButtonClicked();
  void WatchVideoForCoins();
  void RewardedVideoComplete();
  void ManageStats();
  void CheckForLock(int isLocked);
  void ShowInfoDialog(std::string txt);
  void LittleDelay();

 private:
  struct Vehicle;
  static const Vehicle& VehicleOf(int number);
  int& UnlockedFlag(int number);

  void OpenFirstTime();
  void LoadUnlockedFlags();
  void ShowVehicle(int number);
  void ShowArrowsFor(int number);
  void ShowCoins(int balance);
  void OpenLevelSelection();
  ql::Ref<ql::GameObject> LevelScreenOf(int mode) const;
  void OrbitCamera();
  bool OneFingerDrag(float& movementX);

  bool opened_ = false;
  bool fingerSeen_ = false;
  int fingerId_ = 0;
  float fingerX_ = 0.0f;
};
