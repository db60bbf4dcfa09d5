/*
 * Each IK pass runs in two steps: all four limbs first get full position and rotation weight, then
 * those with a target take its pose.
 */
#include "vehicle/set_ik.h"

using ql::AvatarIKGoal;

void SetIk::Start() { animator = GetComponent<ql::Animator>(); }

// Every goal is weighted fully, target or not: a goal without one holds where it was last put.
void SetIk::OnAnimatorIK(int) {
  // Without an Animator, or with isIK off, this component writes neither weights nor poses.
  if (!animator || !isIK) return;
  GiveFullWeight(AvatarIKGoal::RightHand);
  GiveFullWeight(AvatarIKGoal::LeftHand);
  GiveFullWeight(AvatarIKGoal::RightFoot);
  GiveFullWeight(AvatarIKGoal::LeftFoot);
  PinTo(AvatarIKGoal::LeftHand, l_hand);
  PinTo(AvatarIKGoal::RightHand, r_hand);
  PinTo(AvatarIKGoal::RightFoot, r_foot);
  PinTo(AvatarIKGoal::LeftFoot, l_foot);
}

void SetIk::GiveFullWeight(AvatarIKGoal goal) {
  animator->SetIKPositionWeight(goal, 1.0f);
  animator->SetIKRotationWeight(goal, 1.0f);
}

void SetIk::PinTo(AvatarIKGoal goal, const ql::Ref<ql::GameObject>& target) {
  if (!target) return;
  // The pose is read anew in each pass, so a target that moves carries the limb along.
  animator->SetIKPosition(goal, target->transform().position());
  animator->SetIKRotation(goal, target->transform().rotation());
}

QL_REGISTER_COMPONENT(SetIk) {
  t.Field("l_hand", &SetIk::l_hand);
  t.Field("r_hand", &SetIk::r_hand);
  t.Field("l_foot", &SetIk::l_foot);
  t.Field("r_foot", &SetIk::r_foot);
  t.Field("isIK", &SetIk::isIK);
  t.Field("animator", &SetIk::animator);
}
