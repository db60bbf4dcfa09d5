#pragma once
// An object that belongs to the short road only: it stays on exactly when the short road is the
// stored choice, in whatever scene it is placed.
#include "platform/object.h"
#include "platform/reflection.h"

class ShortRoads : public ql::Component {
  QL_COMPONENT(ShortRoads)
 public:
  void Start() override;
};
