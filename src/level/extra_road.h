#pragma once
// The extra pieces of the Survival short road, and the blockers that close them off when the
// long road was chosen. Only the Survival scene offers the short road.
#include <vector>

#include "platform/object.h"
#include "platform/reflection.h"

class ExtraRoad : public ql::Component {
  QL_COMPONENT(ExtraRoad)
 public:
  std::vector<ql::Ref<ql::GameObject>> blockers;  // scene data

  void Awake() override;

 private:
  static bool ShortRoadChosen();
  void SetBlockers(bool active);
};
