#pragma once
// Animation as state. `Animator` holds the parameters a figure's animation set reads and the
// inverse-kinematics goals, and runs the IK pass once per frame; `Animation` plays named clips,
// which may move the object by a simple procedural motion (a coin's spin, a bob, a fly-over).
// The windowed back end poses figures from this; headless runs keep the same state.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
QL_ENUM_NAMES(AvatarIKGoal, "left_foot", "right_foot", "left_hand", "right_hand")

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
QL_ENUM_NAMES(AnimatorParameterType, "float", "int", "bool", "trigger")

// A parameter the figure's animation set declares; `value` is its starting value (non-zero is
// true for bools).
struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float value = 0.0f;
  static void Reflect(StructBuilder<AnimatorParameter>& s);
};

class Animator : public Component {
  QL_COMPONENT(Animator)
 public:
  Animator();
  ~Animator() override;

  // Scene data. With no parameters declared, any name is accepted and created on first write;
  // with some declared, an unknown name is a logged warning (a typo in scene data) and ignored.
  std::vector<AnimatorParameter> parameters;
  float speed = 1.0f;
  bool ikPass = true;  // run the IK pass (OnAnimatorIK) each frame

  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  // A trigger stays set until ResetTrigger (there is no state machine here to consume it).
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool HasParameter(std::string_view name) const;

  // IK goals: world position and rotation, each with a weight in 0..1. The weights go back to 0
  // before every IK pass, so a handler sets them each pass; positions and rotations are kept.
  void SetIKPosition(AvatarIKGoal goal, const glm::vec3& position);
  void SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation);
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  glm::vec3 GetIKPosition(AvatarIKGoal goal) const;
  glm::quat GetIKRotation(AvatarIKGoal goal) const;
  float GetIKPositionWeight(AvatarIKGoal goal) const;
  float GetIKRotationWeight(AvatarIKGoal goal) const;
  void SetLookAtPosition(const glm::vec3& position);
  void SetLookAtWeight(float weight);
  glm::vec3 lookAtPosition() const { return lookAtPosition_; }
  float lookAtWeight() const { return lookAtWeight_; }

  // One animation update: weights cleared, then OnAnimatorIK(0) on the components of this
  // object that define it, in component order. The engine calls it once per frame.
  void RunIKPass();
  static const std::vector<Animator*>& Instances();

  void Awake() override;

 private:
  struct Value {
    std::string name;
    AnimatorParameterType type;
    float number = 0.0f;  // float, int and bool values alike
  };
  struct Goal {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float positionWeight = 0.0f;
    float rotationWeight = 0.0f;
  };
  Value* Slot(std::string_view name, AnimatorParameterType type, const char* operation);
  const Value* Find(std::string_view name) const;
  const Goal* GoalAt(AvatarIKGoal goal) const;
  Goal* GoalAt(AvatarIKGoal goal);

  std::vector<Value> values_;
  bool declaredLoaded_ = false;
  std::vector<std::string> warned_;
  std::array<Goal, 4> goals_{};
  glm::vec3 lookAtPosition_{0.0f};
  float lookAtWeight_ = 0.0f;
  size_t instanceSlot_ = 0;
};

enum class WrapMode { Once, Loop, PingPong, ClampForever };
QL_ENUM_NAMES(WrapMode, "once", "loop", "ping_pong", "clamp_forever")

// What a clip does to its object's local transform while it plays, from the pose it had when
// the clip started: nothing; a turn about `axis` at `amount` degrees per second; a bob along
// `axis` of `amount` units, one cycle per clip length; or a move by `offset` and a turn by
// `rotation` (Euler degrees) spread over the clip's length.
enum class ClipMotion { None, Spin, Bob, Move };
QL_ENUM_NAMES(ClipMotion, "none", "spin", "bob", "move")

struct AnimClip {
  std::string name;
  float length = 1.0f;  // seconds at speed 1
  float speed = 1.0f;
  WrapMode wrapMode = WrapMode::Once;
  ClipMotion motion = ClipMotion::None;
  glm::vec3 axis{0.0f, 1.0f, 0.0f};
  float amount = 0.0f;
  glm::vec3 offset{0.0f};
  glm::vec3 rotation{0.0f};
  static void Reflect(StructBuilder<AnimClip>& s);
};

class Animation : public Component {
  QL_COMPONENT(Animation)
 public:
  Animation();
  ~Animation() override;

  std::vector<AnimClip> clips;
  std::string clip;              // the default clip; empty: the first one
  bool playAutomatically = true;  // plays the default clip each time the component is enabled

  // Plays the named clip from its start, stopping any other. False (and a warning) when there
  // is no such clip. An empty name plays the default clip.
  bool Play(const std::string& name);
  bool PlayDefault() { return Play(std::string()); }
  void Stop();
  bool IsPlaying(std::string_view name) const;
  bool isPlaying() const { return playing_ >= 0; }
  // The clip by name (to change its speed, say); null when there is none.
  AnimClip* GetClip(std::string_view name);
  // Seconds into the playing clip, in clip time; 0 when nothing plays.
  float time() const;

  void OnEnable() override;

  // Moves the playing clip on by `ticks` of scaled time (the engine calls it once per frame).
  // Clip time is counted in whole ticks, so a clip ends exactly on the frame its length is reached.
  void Advance(int64_t ticks);
  static const std::vector<Animation*>& Instances();

 private:
  int IndexOf(std::string_view name) const;
  void Pose(const AnimClip& c, int64_t t);

  int playing_ = -1;
  int64_t time_ = 0;  // ticks into the playing clip
  glm::vec3 basePosition_{0.0f};
  glm::quat baseRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  size_t instanceSlot_ = 0;
};

}  // namespace ql
