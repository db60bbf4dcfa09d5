#pragma once
// Keeps a traffic car behind another one: while a traffic car is in this car's front trigger it
// stands still, wheels and all. Its first child, the indicator, lights up at every arrival and
// goes off only when something other than a traffic car leaves.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "vehicle/traffic_car_controller.h"

class CharacterManagerController : public ql::Component {
  QL_COMPONENT(CharacterManagerController)
 public:
  ql::Ref<TrafficCarController> TrafficController;

  void Start() override;
  void OnTriggerEnter(ql::Collider& other) override;
  void OnTriggerExit(ql::Collider& other) override;

 private:
  static bool IsTrafficCar(const ql::Collider& other);
  void ShowIndicator(bool on);
};
