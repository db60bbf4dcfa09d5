#pragma once
// A repair pick-up: the player's vehicle driving through it gets back a tenth of the health it
// still has, and the pick-up is gone.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"

class Incressdurablitys : public ql::Component {
  QL_COMPONENT(Incressdurablitys)
 public:
  ql::Ref<ql::GameObject> damageFillBar;

  void OnTriggerEnter(ql::Collider& other) override;

 private:
  void Repair();
};
