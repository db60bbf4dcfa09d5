#pragma once
// The player's vehicle's hub.
#include "core/event.h"
#include "platform/reflection.h"

class VehicleDelegates : public ql::Component {
  QL_COMPONENT(VehicleDelegates)
 public:
  static constexpr const char* kName = "VehicleDelegates";

  using SetVehicle = Event<>;
  using VehicleSet = Event<ql::Ref<ql::GameObject> /*vehicleGO: the player's vehicle*/>;
  using CutScene = Event<>;
  using ShowCustomer = Event<>;
  using HideCustomer = Event<>;
  using InitOtherVehicle = Event<>;
  using HitByCar = Event<>;
  using DestionationDotVisible = Event<bool /*flag: the destination marker is on screen*/>;

  // The hub of the loaded scenes: the cached one while it lives, else the first active one
  // found (cached, possibly empty). Never creates one.
  static ql::Ref<VehicleDelegates> Instance();
  static ql::Ref<VehicleDelegates> instance;

  SetVehicle SetTheVehicle{kName, "SetTheVehicle"};
  VehicleSet VehicleHasSet{kName, "VehicleHasSet"};
  CutScene PlayCutScene{kName, "PlayCutScene"};
  ShowCustomer ShowBikeCustomers{kName, "ShowBikeCustomers"};
  HideCustomer HideBikeCustomers{kName, "HideBikeCustomers"};
  InitOtherVehicle InitiateOtherVehicle{kName, "InitiateOtherVehicle"};
  HitByCar CarHit{kName, "CarHit"};
  DestionationDotVisible DestionationVisible{kName, "DestionationVisible"};
};
