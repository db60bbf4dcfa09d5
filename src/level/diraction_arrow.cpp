#include "level/diraction_arrow.h"

#include <glm/glm.hpp>

#include "core/pref_keys.h"

using ql::Ref;

Ref<DiractionArrow> DiractionArrow::instance;

namespace {
constexpr char kPickingPointTag[] = "pickingpoint";
constexpr char kStopName[] = "stop";

bool InTaxi() { return StoredGameMode() == GameMode::Taxi; }
}  // namespace

void DiractionArrow::Awake() {
  if (!instance) instance = Ref<DiractionArrow>(this);
  if (!InTaxi()) transform().SetLocalScale(glm::vec3(0.0f));
}

void DiractionArrow::Start() {
  if (InTaxi()) TargetPickingPoint();
}

// Level with the arrow, so it only ever turns about the vertical axis.
void DiractionArrow::Update() {
  if (!InTaxi() || !target) return;
  const glm::vec3 goal = target->transform().position();
  transform().LookAt(glm::vec3(goal.x, transform().position().y, goal.z));
}

// A delayed call rather than a routine: the vehicle manager hides this arrow while the
// destination is on screen, and the new goal must still be taken.
void DiractionArrow::ReachCustomer() { Invoke("TargetStop", kRetargetDelay); }

void DiractionArrow::ReachDestination() { Invoke("TargetPickingPoint", kRetargetDelay); }

void DiractionArrow::TargetStop() { target = ql::Find(kStopName); }

void DiractionArrow::TargetPickingPoint() { target = ql::FindWithTag(kPickingPointTag); }

QL_REGISTER_COMPONENT(DiractionArrow) {
  t.Field("target", &DiractionArrow::target);
  t.Method("ReachCustomer", &DiractionArrow::ReachCustomer);
  t.Method("ReachDestination", &DiractionArrow::ReachDestination);
  t.Method("TargetStop", &DiractionArrow::TargetStop);
  t.Method("TargetPickingPoint", &DiractionArrow::TargetPickingPoint);
}
