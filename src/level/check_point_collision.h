#pragma once
// A checkpoint marker on the road: clicks once when the player's vehicle passes, then goes.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"

class checkPointCollision : public ql::Component {
  QL_COMPONENT(checkPointCollision)
 public:
  void OnTriggerEnter(ql::Collider& other) override;
};
