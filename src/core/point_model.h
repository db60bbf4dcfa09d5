#pragma once
// Set by the level designer on a pick-up point or zone. On a parking zone its mere presence
// makes the zone a pick-up rather than a destination.
#include "platform/reflection.h"

class PointModel : public ql::Component {
  QL_COMPONENT(PointModel)
 public:
  float numSec = 1.0f;  // seconds on the level timer when this point's timed phase starts
};
