#pragma once
// Poses a figure built from separate limb objects (upper arm > lower arm > hand, thigh > shin >
// foot, each a child of the one before) so that its hands and feet reach the goals its Animator
// was given in the same IK pass: a two-bone solve per chain, the bend put on the side of the
// chain's pole. Put it after the component that sets the goals (SetIk): components run their
// IK handlers in order. A goal out of reach leaves the chain straight, pointing at it.
// Before the limbs, the torso and head take the rider's pose from the Animator's parameters:
// leaning into the steering, crouched in danger, looking back when reversing.
#include <array>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

class LimbRig : public Component {
  QL_COMPONENT(LimbRig)
 public:
  // Scene data: the three objects of each chain, root first. A chain with any of them missing
  // is left alone.
  Ref<GameObject> leftUpperArm, leftLowerArm, leftHand;
  Ref<GameObject> rightUpperArm, rightLowerArm, rightHand;
  Ref<GameObject> leftThigh, leftShin, leftFoot;
  Ref<GameObject> rightThigh, rightShin, rightFoot;
  // Which way elbows and knees bend, in this object's space, for the right-hand (+x) side; the
  // left side uses it mirrored in x.
  glm::vec3 elbowPole{0.6f, -0.6f, -0.5f};
  glm::vec3 kneePole{0.25f, 0.4f, 1.0f};
  Ref<Animator> animator;  // this object's if not set

  // The pose: parameters read when the animator declares them (empty: not read).
  Ref<GameObject> torso, head;
  std::string steeringParameter = "Steering";    // float -1 (full left) .. 1
  std::string dangerParameter = "Danger";        // bool
  std::string reversingParameter = "Reversing";  // bool
  float steerLean = 12.0f;     // degrees of roll into a full-lock turn
  float dangerCrouch = 15.0f;  // degrees the torso bows further forward
  float reverseLook = 70.0f;   // degrees the head turns back over the right shoulder

  void Start() override;
  void OnAnimatorIK(int layer) override;

  // One two-bone solve: turns `upper` and `lower` (from their rest poses) so that `end`'s origin
  // reaches `goal`, or as near as the bones' lengths allow, bending towards `pole` (world).
  static void Solve(GameObject& upper, const glm::quat& upperRest, GameObject& lower, const glm::quat& lowerRest,
                    GameObject& end, const glm::vec3& goal, const glm::vec3& pole);

 private:
  void Pose();
  bool Flag(const std::string& name) const;

  glm::quat torsoRest_{1, 0, 0, 0}, headRest_{1, 0, 0, 0};
  bool poseCaptured_ = false;
  struct Chain {
    Ref<GameObject>* bones[3];
    AvatarIKGoal goal;
    bool knee;
    float side;  // -1 left, +1 right
    glm::quat rest[2]{glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0)};
    bool captured = false;
  };
  std::array<Chain, 4> chains_{{
      {{&leftUpperArm, &leftLowerArm, &leftHand}, AvatarIKGoal::LeftHand, false, -1.0f},
      {{&rightUpperArm, &rightLowerArm, &rightHand}, AvatarIKGoal::RightHand, false, 1.0f},
      {{&leftThigh, &leftShin, &leftFoot}, AvatarIKGoal::LeftFoot, true, -1.0f},
      {{&rightThigh, &rightShin, &rightFoot}, AvatarIKGoal::RightFoot, true, 1.0f},
  }};
};

}  // namespace ql
