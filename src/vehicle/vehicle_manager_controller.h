#pragma once
// Puts the player's quad bike into the level: a copy of the chosen vehicle on the level's spawn
// marker, followed by the chase camera and driven by the touch controls. For the rest of the
// level it places the mission's second vehicle, guides the arrow and counts car hits.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/level_model.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/vehicle.h"

class VehicleManagerController : public ql::Component {
  QL_COMPONENT(VehicleManagerController)
 public:
  static ql::Ref<VehicleManagerController> vmc;

  // Scene data.
  ql::Ref<ql::ChaseCamera> vehicleCamera;
  ql::Ref<ql::DashboardInputs> dashboardInputs;
  // Templates of the six player vehicles, vehicle k at k - 1; entries 4 and 5 double as the
  // criminal's and the cop's or spy's car.
  std::vector<ql::Ref<ql::GameObject>> vehicles;
  ql::Ref<ql::GameObject> endcam;
  ql::Ref<ql::GameObject> arrow;
  ql::Ref<ql::Material> Atv_Mat;
  std::vector<std::shared_ptr<const ql::Texture>> atvTexture;

  int currentTaxi = 0;
  ql::Ref<ql::GameObject> currentLevel;
  ql::Ref<ql::GameObject> spawnPosition;
  ql::Ref<ql::GameObject> currentTaxiGO;
  ql::Ref<ql::GameObject> otherVehicleGO;
  ql::Ref<LevelModel> levelModel;
  int carHitCount = 0;
  bool once = false;
  bool isVehicleSet = false;
  bool isCustomerInTaxi = false;

  // Hits that end a cop level, whatever the vehicle withstands.
  static constexpr int kCopHitLimit = 5;
  static constexpr size_t kCriminalVehicle = 4;
  static constexpr size_t kCopVehicle = 5;

  void Start() override;

  void InitializeVehicle();
  void initVehicle(ql::Ref<ql::GameObject> levelGO);
  void InstantiateVehicle(ql::Ref<ql::GameObject> vehicleTemplate);
  void InitOtherVehicle();
  void InstantiateOtherVehicle(ql::Ref<ql::GameObject> vehicle);
  void PlayCutScene();
  void TimeOver(const std::string& reason);
  void DestionationVisible(bool visible);
  void HandleUserReachedCustomer();
  void CustomerInTaxi();
  void CarHit();
  void ShowBikeCustomers();
  void HideBikeCustomers();
  void ResetBike();
  void SetTexture();

 private:
  void SubscribeToScene();
  int ClampedVehicleNumber(int stored) const;
  ql::Ref<ql::GameObject> Template(size_t index) const;
  static void PlaceAt(ql::GameObject& object, const ql::GameObject& marker);
  void SetCameraForMode();
  void TakeOverEndCamera();
  ql::Routine Hell();
};
