/*
 * Looks up the vehicle hub on first use and keeps it for later calls.
 */
#include "core/vehicle_delegates.h"

ql::Ref<VehicleDelegates> VehicleDelegates::instance;

ql::Ref<VehicleDelegates> VehicleDelegates::Instance() {
  if (!instance) instance = ql::FindObjectOfType<VehicleDelegates>();
  return instance;
}

QL_REGISTER_COMPONENT(VehicleDelegates) {}
