#pragma once
// A breakable prop: its pieces (the direct children) hold still as kinematic bodies until a
// vehicle drives into the prop's trigger, then fall apart under physics. It breaks once.
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"

class Distructable : public ql::Component {
  QL_COMPONENT(Distructable)
 public:
  // One entry per direct child, in child order; empty for a child without a body.
  std::vector<ql::Ref<ql::Rigidbody>> parts;

  void OnEnable() override;
  void OnTriggerEnter(ql::Collider& other) override;

 private:
  static bool IsVehicle(const ql::Collider& other);
  void BreakApart();
};
