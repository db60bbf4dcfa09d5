#pragma once
// The bootstrap of every gameplay scene: adapts the shadows to the device, reports the start of
// a City or Stunt level, learns which level and vehicle the scene built, and opens the objective
// dialog shortly after the loading screen goes. Also the chase camera's distance buttons.
#include <string>

#include "platform/minimap.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/vehicle.h"

class GameManagerController : public ql::Component {
  QL_COMPONENT(GameManagerController)
 public:
  int currentVehicle = 0;
  int currentLevel = 0;
  ql::Ref<ql::GameObject> currentLevelGO;
  ql::Ref<ql::GameObject> currentVehicleGO;
  // Scene data.
  ql::Ref<ql::MiniMap> miniMap;
  ql::Ref<ql::ChaseCamera> vehicleCamera;
  int i = 0;

  // Devices below this much memory (MB) cannot afford real-time shadows.
  static constexpr int kShadowMemoryMB = 3500;
  static constexpr float kLoadingDelay = 0.7f;

  void Start() override;

  void init();
  void LevelSet(ql::Ref<ql::GameObject> levelGO);
  void VehicleSet(ql::Ref<ql::GameObject> vehicleGO);
  void EventLog(const std::string& txt);
  void LoadingComplete();
  void cameracontroller();
  void Near();
  void Middimum();
  void fare();

 private:
  void AdaptShadowsToDevice();
  void ReportLevelStart();
  void SubscribeToScene();
  void SetCameraDistance(float distance);
};
