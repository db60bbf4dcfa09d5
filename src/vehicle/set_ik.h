#pragma once
// Pins a rider figure's hands and feet to four target points (grips and foot pegs), so it keeps
// its hold on the bike whatever its animation does. Runs in the animator's IK pass.
#include "platform/animation.h"
#include "platform/object.h"
#include "platform/reflection.h"

class SetIk : public ql::Component {
  QL_COMPONENT(SetIk)
 public:
  // Scene data; any of them may be empty.
  ql::Ref<ql::GameObject> l_hand;
  ql::Ref<ql::GameObject> r_hand;
  ql::Ref<ql::GameObject> l_foot;
  ql::Ref<ql::GameObject> r_foot;
  bool isIK = false;  // scene data
  ql::Ref<ql::Animator> animator;

  void Start() override;
  void OnAnimatorIK(int layer) override;

 private:
  void GiveFullWeight(ql::AvatarIKGoal goal);
  void PinTo(ql::AvatarIKGoal goal, const ql::Ref<ql::GameObject>& target);
};
