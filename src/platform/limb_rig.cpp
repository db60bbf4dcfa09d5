/*
 * Each IK pass first poses the torso and head from the Animator's parameters, then bends the four
 * limb chains towards their goals. Rest rotations are captured on the first pass that finds the
 * objects, and later passes start again from them, so turns never pile up from frame to frame.
 * Solve finds where the middle joint belongs and has Aim turn the upper bone, then the lower one,
 * whose world position depends on the first turn.
 */
#include "platform/limb_rig.h"

#include <algorithm>
#include <cmath>

namespace ql {

namespace {

// The shortest turn taking unit vector `from` onto unit vector `to`.
glm::quat FromTo(const glm::vec3& from, const glm::vec3& to) {
  const float d = glm::dot(from, to);
  if (d > 0.99999f) return glm::quat(1, 0, 0, 0);
  // Opposite vectors have a zero cross product, so any perpendicular axis serves for the half
  // turn; the y axis steps in when `from` lies along x.
  if (d < -0.99999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), from);
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), from);
    return glm::angleAxis(3.14159265f, glm::normalize(axis));
  }
  // (1 + cos, cross) points along the half-angle quaternion, so normalising is enough and no
  // trigonometry is needed. At 90 degrees, d = 0 and |c| = 1 give w = 0.707, which is cos 45.
  const glm::vec3 c = glm::cross(from, to);
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

glm::quat ParentRotation(const GameObject& g) {
  return g.parent() ? g.parent()->transform().rotation() : glm::quat(1, 0, 0, 0);
}

// Turns `bone` from its rest pose so that the direction to its child joint points along `want`.
void Aim(GameObject& bone, const glm::quat& rest, const glm::vec3& childOffset, const glm::vec3& want) {
  const glm::quat base = ParentRotation(bone) * rest;
  const float len = glm::length(childOffset);
  // No direction can be taken from a zero-length bone or target, and normalising one would give
  // NaNs, so the bone just goes back to rest.
  if (len < 1e-6f || glm::dot(want, want) < 1e-12f) {
    bone.transform().SetLocalRotation(rest);
    return;
  }
  const glm::vec3 now = base * (childOffset / len);
  bone.transform().SetRotation(FromTo(now, glm::normalize(want)) * base);
}

}  // namespace

void LimbRig::Start() {
  if (!animator) animator = GetComponent<Animator>();
}

void LimbRig::Solve(GameObject& upper, const glm::quat& upperRest, GameObject& lower, const glm::quat& lowerRest,
                    GameObject& end, const glm::vec3& goal, const glm::vec3& pole) {
  const glm::vec3 toLower = lower.transform().localPosition() * upper.transform().localScale();
  const glm::vec3 toEnd = end.transform().localPosition() * lower.transform().localScale();
  const float a = glm::length(toLower), b = glm::length(toEnd);
  // Resetting first means the early return below leaves the limb at rest rather than in the last
  // frame's pose.
  upper.transform().SetLocalRotation(upperRest);
  lower.transform().SetLocalRotation(lowerRest);
  const glm::vec3 root = upper.transform().position();
  glm::vec3 reach = goal - root;
  float d = glm::length(reach);
  if (d < 1e-5f || a < 1e-5f || b < 1e-5f) return;
  const glm::vec3 dir = reach / d;
  // Only the part of the pole at right angles to the reach can pick a side to bend to.
  glm::vec3 bend = pole - dir * glm::dot(pole, dir);
  if (glm::dot(bend, bend) < 1e-8f) {  // pole along the reach: any side will do
    bend = glm::cross(dir, glm::vec3(1, 0, 0));
    if (glm::dot(bend, bend) < 1e-8f) bend = glm::cross(dir, glm::vec3(0, 0, 1));
  }
  bend = glm::normalize(bend);
  glm::vec3 joint;
  if (d >= a + b) {
    joint = root + dir * a;  // out of reach: straight, pointing at the goal
  } else {
    // A goal nearer than the difference of the bone lengths cannot form a triangle, so the
    // distance is raised to just over it. The law of cosines then gives the angle at the root:
    // with a = b = d = 1, cosA = 0.5 and sinA = 0.866, so the joint sits halfway along the reach
    // and 0.866 out towards the pole.
    d = std::max(d, std::abs(a - b) + 1e-4f);
    const float cosA = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
    const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
    joint = root + (dir * cosA + bend * sinA) * a;
  }
  Aim(upper, upperRest, toLower, joint - root);
  // Read only after the upper bone has turned, since that turn carries the lower bone with it.
  const glm::vec3 elbow = lower.transform().position();
  const glm::vec3 target = d >= a + b ? root + dir * (a + b) : goal;
  Aim(lower, lowerRest, toEnd, target - elbow);
}

// Dereferences the animator unchecked; OnAnimatorIK returns before Pose when there is none.
bool LimbRig::Flag(const std::string& name) const {
  return !name.empty() && animator->HasParameter(name) && animator->GetBool(name);
}

void LimbRig::Pose() {
  if (!poseCaptured_) {
    if (torso) torsoRest_ = torso->transform().localRotation();
    if (head) headRest_ = head->transform().localRotation();
    poseCaptured_ = true;
  }
  const float steer = !steeringParameter.empty() && animator->HasParameter(steeringParameter)
                          ? std::clamp(animator->GetFloat(steeringParameter), -1.0f, 1.0f)
                          : 0.0f;
  if (torso) {
    // Roll about the figure's forward axis towards the inside of the turn (+x is right), and
    // bow about its right axis when in danger.
    const glm::quat roll = glm::angleAxis(glm::radians(-steer * steerLean), glm::vec3(0, 0, 1));
    const glm::quat bow = glm::angleAxis(glm::radians(Flag(dangerParameter) ? dangerCrouch : 0.0f), glm::vec3(1, 0, 0));
    // Multiplying on the left rolls about the parent's axes, on the right bows about the torso's
    // own rested axes. Full right steer with a lean of 12 gives -12 degrees about +z, which tips
    // the top towards +x.
    torso->transform().SetLocalRotation(roll * torsoRest_ * bow);
  }
  if (head) {
    const float look = Flag(reversingParameter) ? reverseLook : 0.0f;
    head->transform().SetLocalRotation(headRest_ * glm::angleAxis(glm::radians(look), glm::vec3(0, 1, 0)));
  }
}

void LimbRig::OnAnimatorIK(int) {
  if (!animator) return;
  // Comes before the chains because a limb parented under the torso moves with it, and the solve
  // reads world positions.
  Pose();
  const glm::quat self = transform().rotation();
  for (Chain& c : chains_) {
    GameObject* bones[3] = {c.bones[0]->get(), c.bones[1]->get(), c.bones[2]->get()};
    if (!bones[0] || !bones[1] || !bones[2]) continue;
    if (!c.captured) {  // the pose the figure was built in is the one every solve starts from
      c.rest[0] = bones[0]->transform().localRotation();
      c.rest[1] = bones[1]->transform().localRotation();
      c.captured = true;
    }
    // The weight is only a switch here: 0.3 solves just as 1 does, and zero puts the two upper
    // bones back to rest.
    if (animator->GetIKPositionWeight(c.goal) <= 0.0f) {
      bones[0]->transform().SetLocalRotation(c.rest[0]);
      bones[1]->transform().SetLocalRotation(c.rest[1]);
      continue;
    }
    glm::vec3 pole = c.knee ? kneePole : elbowPole;
    // A left elbow with the default pole uses x = -0.6; turning by `self` then takes the pole from
    // this object's space to world space.
    pole.x *= c.side;
    Solve(*bones[0], c.rest[0], *bones[1], c.rest[1], *bones[2], animator->GetIKPosition(c.goal), self * pole);
  }
}

QL_REGISTER_COMPONENT(LimbRig) {
  t.Field("leftUpperArm", &LimbRig::leftUpperArm);
  t.Field("leftLowerArm", &LimbRig::leftLowerArm);
  t.Field("leftHand", &LimbRig::leftHand);
  t.Field("rightUpperArm", &LimbRig::rightUpperArm);
  t.Field("rightLowerArm", &LimbRig::rightLowerArm);
  t.Field("rightHand", &LimbRig::rightHand);
  t.Field("leftThigh", &LimbRig::leftThigh);
  t.Field("leftShin", &LimbRig::leftShin);
  t.Field("leftFoot", &LimbRig::leftFoot);
  t.Field("rightThigh", &LimbRig::rightThigh);
  t.Field("rightShin", &LimbRig::rightShin);
  t.Field("rightFoot", &LimbRig::rightFoot);
  t.Field("elbowPole", &LimbRig::elbowPole);
  t.Field("kneePole", &LimbRig::kneePole);
  t.Field("animator", &LimbRig::animator);
  t.Field("torso", &LimbRig::torso);
  t.Field("head", &LimbRig::head);
  t.Field("steeringParameter", &LimbRig::steeringParameter);
  t.Field("dangerParameter", &LimbRig::dangerParameter);
  t.Field("reversingParameter", &LimbRig::reversingParameter);
  t.Field("steerLean", &LimbRig::steerLean);
  t.Field("dangerCrouch", &LimbRig::dangerCrouch);
  t.Field("reverseLook", &LimbRig::reverseLook);
}

}  // namespace ql
