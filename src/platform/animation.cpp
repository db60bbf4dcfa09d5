/*
 * Once per frame, after LateUpdate, AnimationStep first moves every active Animation by the scaled
 * time since the previous frame, then runs the IK pass of each active Animator that has it on. An
 * Animation turns its clip time into a pose by wrap mode and writes it to its own transform,
 * measured from the pose captured in Play. An Animator is a store of named numbers and IK goals:
 * handlers on its object fill in the goals during the pass, and Slot is the gate for every
 * parameter write. Both classes enlist themselves on construction, and those instance lists are
 * what the step walks.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

#include "platform/instance_list.h"

namespace ql {

using detail::Enlist;
using detail::InstanceList;
using detail::Unlist;

namespace {

// Clips advance and IK passes run after LateUpdate, once per frame. Lists are walked by index:
// an IK handler may create another animated object.
class AnimationStep final : public EngineSubsystem {
 public:
  AnimationStep() { Engine::AddSubsystem(this); }
  void LateFrame() override {
    const int64_t now = Time::scaledTicks();
    // The delta is shared by all clips and taken even when none plays, so a disabled Animation
    // does not catch up on missed time when it is enabled again.
    const int64_t dt = now - lastTicks_;
    lastTicks_ = now;
    auto& clips = InstanceList<Animation>();
    for (size_t i = 0; i < clips.size(); ++i)
      if (clips[i]->isActiveAndEnabled()) clips[i]->Advance(dt);
    // IK follows the clips so that handlers read transforms already posed for this frame.
    auto& animators = InstanceList<Animator>();
    for (size_t i = 0; i < animators.size(); ++i) {
      Animator* a = animators[i];
      if (a->isActiveAndEnabled() && a->ikPass) a->RunIKPass();
    }
  }
  void Reset() override { lastTicks_ = 0; }

 private:
  int64_t lastTicks_ = 0;
};

AnimationStep animationStep;

size_t GoalIndex(AvatarIKGoal goal) { return static_cast<size_t>(goal); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Animator

void AnimatorParameter::Reflect(StructBuilder<AnimatorParameter>& s) {
  s.Member("name", &AnimatorParameter::name);
  s.Member("type", &AnimatorParameter::type);
  s.Member("value", &AnimatorParameter::value);
}

Animator::Animator() { Enlist(this, instanceSlot_); }

Animator::~Animator() { Unlist(this, instanceSlot_, &Animator::instanceSlot_); }

const std::vector<Animator*>& Animator::Instances() { return InstanceList<Animator>(); }

// Runs its body once, either from the engine or from the first Slot call, whichever comes first.
// When a name is declared twice, the first declaration wins.
void Animator::Awake() {
  if (declaredLoaded_) return;
  declaredLoaded_ = true;
  for (const AnimatorParameter& p : parameters) {
    if (Find(p.name)) continue;
    // Starting values are brought to the form the setters store: an Int of 2.6 becomes 3, and a
    // Bool or Trigger of 0.5 becomes 1.
    float start = p.type == AnimatorParameterType::Int ? std::round(p.value)
                  : (p.type == AnimatorParameterType::Bool || p.type == AnimatorParameterType::Trigger)
                      ? (p.value != 0.0f ? 1.0f : 0.0f)
                      : p.value;
    values_.push_back({p.name, p.type, start});
  }
}

const Animator::Value* Animator::Find(std::string_view name) const {
  for (const Value& v : values_)
    if (v.name == name) return &v;
  return nullptr;
}

// Finds the value a setter may write, or null when the write must be dropped. The pointer goes
// into values_, so use it before another parameter is created.
Animator::Value* Animator::Slot(std::string_view name, AnimatorParameterType type, const char* operation) {
  Awake();  // a write before the object was ever active still sees the declared parameters
  // Warnings are keyed by name alone: once a name has been reported, later misuse of it stays
  // silent, even through a different setter.
  auto warnOnce = [&](const std::string& message) {
    std::string key(name);
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning(message);
  };
  if (Value* v = const_cast<Value*>(Find(name))) {
    // SetBool may write a Trigger, but SetTrigger may not write a Bool; all other types must match
    // exactly.
    bool fits = v->type == type || (type == AnimatorParameterType::Bool && v->type == AnimatorParameterType::Trigger);
    if (!fits) {
      warnOnce(Str("Animator on ", gameObject().path(), ": ", operation, "(\"", name, "\"): the parameter is a ",
                   EnumName(v->type), ", not a ", EnumName(type)));
      return nullptr;
    }
    return v;
  }
  if (!parameters.empty()) {
    warnOnce(Str("Animator on ", gameObject().path(), ": ", operation, "(\"", name, "\"): no such parameter"));
    return nullptr;
  }
  // With nothing declared, the first write fixes the type: after SetFloat("x", 1), SetInteger("x",
  // 2) is refused and x stays 1.
  values_.push_back({std::string(name), type, 0.0f});
  return &values_.back();
}

void Animator::SetBool(std::string_view name, bool value) {
  if (Value* v = Slot(name, AnimatorParameterType::Bool, "SetBool")) v->number = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
  const Value* v = Find(name);
  return v && v->number != 0.0f;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (Value* v = Slot(name, AnimatorParameterType::Float, "SetFloat")) v->number = value;
}
float Animator::GetFloat(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->number : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
  // Numbers are held as float, so integers are exact only up to 16,777,216 in magnitude.
  if (Value* v = Slot(name, AnimatorParameterType::Int, "SetInteger")) v->number = static_cast<float>(value);
}
int Animator::GetInteger(std::string_view name) const {
  const Value* v = Find(name);
  // Getters do not check the type; a Float holding 2.9 reads as 2 here, and an unknown name reads
  // as 0.
  return v ? static_cast<int>(v->number) : 0;
}
void Animator::SetTrigger(std::string_view name) {
  if (Value* v = Slot(name, AnimatorParameterType::Trigger, "SetTrigger")) v->number = 1.0f;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Value* v = Slot(name, AnimatorParameterType::Trigger, "ResetTrigger")) v->number = 0.0f;
}
bool Animator::HasParameter(std::string_view name) const {
  if (Find(name)) return true;
  // Before Awake has run, values_ may not yet hold the declared parameters, so the declarations
  // are searched too.
  return std::any_of(parameters.begin(), parameters.end(), [&](const AnimatorParameter& p) { return p.name == name; });
}

const Animator::Goal* Animator::GoalAt(AvatarIKGoal goal) const {
  size_t i = GoalIndex(goal);
  // An enum cast from a bad number ends here with null; setters then do nothing and getters return
  // their defaults.
  QL_ERR_FAIL_COND_V(i >= goals_.size(), nullptr, Str("Animator on ", gameObject().path(), ": no IK goal ", i));
  return &goals_[i];
}
// as_const selects the const overload; without it this function would call itself forever.
Animator::Goal* Animator::GoalAt(AvatarIKGoal goal) { return const_cast<Goal*>(std::as_const(*this).GoalAt(goal)); }

void Animator::SetIKPosition(AvatarIKGoal goal, const glm::vec3& position) {
  if (Goal* g = GoalAt(goal)) g->position = position;
}
void Animator::SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation) {
  if (Goal* g = GoalAt(goal)) g->rotation = glm::normalize(rotation);
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
  if (Goal* g = GoalAt(goal)) g->positionWeight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
  if (Goal* g = GoalAt(goal)) g->rotationWeight = std::clamp(weight, 0.0f, 1.0f);
}
glm::vec3 Animator::GetIKPosition(AvatarIKGoal goal) const {
  const Goal* g = GoalAt(goal);
  return g ? g->position : glm::vec3(0.0f);
}
glm::quat Animator::GetIKRotation(AvatarIKGoal goal) const {
  const Goal* g = GoalAt(goal);
  return g ? g->rotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
  const Goal* g = GoalAt(goal);
  return g ? g->positionWeight : 0.0f;
}
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const {
  const Goal* g = GoalAt(goal);
  return g ? g->rotationWeight : 0.0f;
}
void Animator::SetLookAtPosition(const glm::vec3& position) { lookAtPosition_ = position; }
void Animator::SetLookAtWeight(float weight) { lookAtWeight_ = std::clamp(weight, 0.0f, 1.0f); }

// Clearing the weights first means a goal that no handler claims in this pass has no influence,
// whatever was set before.
void Animator::RunIKPass() {
  for (Goal& g : goals_) g.positionWeight = g.rotationWeight = 0.0f;
  lookAtWeight_ = 0.0f;
  // A handler may destroy this animator, so self is tested after each call, before owner is
  // touched again.
  Ref<Animator> self(this);
  GameObject& owner = gameObject();
  // By index: a handler may add components to this object.
  for (size_t i = 0; i < owner.components().size(); ++i) {
    Component* c = owner.components()[i].get();
    // Checked just before each call, so a component disabled by an earlier handler in the same
    // pass is skipped.
    if (!c->GetType().Has(hook::OnAnimatorIK) || !c->isActiveAndEnabled()) continue;
    Guarded(c, "OnAnimatorIK", [c] { c->OnAnimatorIK(0); });
    if (!self) return;
  }
}

QL_REGISTER_COMPONENT(Animator) {
  t.Field("parameters", &Animator::parameters);
  t.Field("speed", &Animator::speed);
  t.Field("ikPass", &Animator::ikPass);
}

// ---------------------------------------------------------------------------------------------
// Animation

void AnimClip::Reflect(StructBuilder<AnimClip>& s) {
  s.Member("name", &AnimClip::name);
  s.Member("length", &AnimClip::length);
  s.Member("speed", &AnimClip::speed);
  s.Member("wrapMode", &AnimClip::wrapMode);
  s.Member("motion", &AnimClip::motion);
  s.Member("axis", &AnimClip::axis);
  s.Member("amount", &AnimClip::amount);
  s.Member("offset", &AnimClip::offset);
  s.Member("rotation", &AnimClip::rotation);
}

Animation::Animation() { Enlist(this, instanceSlot_); }

Animation::~Animation() { Unlist(this, instanceSlot_, &Animation::instanceSlot_); }

const std::vector<Animation*>& Animation::Instances() { return InstanceList<Animation>(); }

int Animation::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer is into clips and dies when that vector reallocates. Changes to the playing clip
// take effect at the next Advance, which reads the clip afresh.
AnimClip* Animation::GetClip(std::string_view name) {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &clips[static_cast<size_t>(i)];
}

// A failed lookup leaves the current clip running. An empty name falls back to `clip`, then to the
// first entry if `clip` is empty too.
bool Animation::Play(const std::string& name) {
  int i = -1;
  if (!name.empty()) {
    i = IndexOf(name);
  } else if (!clip.empty()) {
    i = IndexOf(clip);
  } else if (!clips.empty()) {
    i = 0;
  }
  if (i < 0) {
    Log::Warning(Str("Animation on ", gameObject().path(), ": no clip named '", name.empty() ? clip : name,
                     "' to play", clips.empty() ? " (it has no clips)" : ""));
    return false;
  }
  // Motions are relative to the pose the object has when the clip starts.
  basePosition_ = transform().localPosition();
  baseRotation_ = transform().localRotation();
  playing_ = i;
  time_ = 0;
  return true;
}

// The transform keeps the last pose written; nothing returns it to the base pose.
void Animation::Stop() {
  playing_ = -1;
  time_ = 0;
}

float Animation::time() const { return static_cast<float>(Time::ToSeconds(time_)); }

bool Animation::IsPlaying(std::string_view name) const {
  return playing_ >= 0 && clips[static_cast<size_t>(playing_)].name == name;
}

void Animation::OnEnable() {
  // The check for clips keeps an empty component from logging a warning each time it is enabled.
  if (playAutomatically && !clips.empty()) Play(std::string());
}

void Animation::Advance(int64_t ticks) {
  if (playing_ < 0) return;
  if (static_cast<size_t>(playing_) >= clips.size()) {  // the clip list was changed under it
    Stop();
    return;
  }
  const AnimClip& c = clips[static_cast<size_t>(playing_)];
  // Rounded to whole ticks each frame: 101 ticks at speed 0.5 add 51. A negative speed runs the
  // clip backwards.
  time_ += std::llround(static_cast<double>(ticks) * static_cast<double>(c.speed));
  const int64_t length = std::max<int64_t>(0, Time::ToTicks(c.length));
  int64_t t = time_;
  bool ended = false;
  switch (c.wrapMode) {
    case WrapMode::Once:
      // Leaving the range at either end finishes the clip, with the time clamped so the last pose
      // is exact: length 100 and time 130 pose at 100.
      if (time_ >= length || time_ < 0) {
        t = std::clamp<int64_t>(time_, 0, length);
        ended = true;
      }
      break;
    // Never ends by itself: the end pose is rewritten each frame and isPlaying() stays true.
    case WrapMode::ClampForever: t = std::clamp<int64_t>(time_, 0, length); break;
    // The added length keeps backward play in range, as % keeps the sign: with length 100, time
    // 250 gives 50 and -30 gives 70.
    case WrapMode::Loop: t = length > 0 ? ((time_ % length) + length) % length : 0; break;
    case WrapMode::PingPong: {
      if (length <= 0) {
        t = 0;
        break;
      }
      // One cycle is there and back, twice the length: with length 100, time 130 is folded to 70,
      // and -30 becomes 170, then 30.
      int64_t cycle = ((time_ % (2 * length)) + 2 * length) % (2 * length);
      t = cycle <= length ? cycle : 2 * length - cycle;
      break;
    }
  }
  Pose(c, t);
  if (ended) Stop();
}

// Each pose is computed from the base pose rather than the previous frame, so errors do not build
// up, but other changes to the same position or rotation are overwritten.
void Animation::Pose(const AnimClip& c, int64_t ticks) {
  const float t = static_cast<float>(Time::ToSeconds(ticks));
  // A clip without length counts as complete, so a Move jumps straight to its full offset.
  const float progress = c.length > 0.0f ? std::clamp(t / c.length, 0.0f, 1.0f) : 1.0f;
  // Normalising a zero axis would give NaN, so up stands in for it.
  const glm::vec3 axis = glm::length(c.axis) > 0.0f ? glm::normalize(c.axis) : glm::vec3(0.0f, 1.0f, 0.0f);
  switch (c.motion) {
    case ClipMotion::None: return;
    case ClipMotion::Spin:
      // Spin uses seconds, not progress: 90 degrees per second for 2 seconds is 180. A looping
      // spin joins smoothly only when amount times length is a multiple of 360.
      transform().SetLocalRotation(baseRotation_ * glm::angleAxis(glm::radians(c.amount * t), axis));
      return;
    case ClipMotion::Bob:
      // The object is at its base at progress 0, 0.5 and 1, at +amount at 0.25 and at -amount at
      // 0.75.
      transform().SetLocalPosition(basePosition_ + axis * (c.amount * std::sin(glm::two_pi<float>() * progress)));
      return;
    case ClipMotion::Move:
      transform().SetLocalPosition(basePosition_ + c.offset * progress);
      // The Euler angles are scaled before conversion, so a rotation of 720 about one axis makes
      // two full turns instead of collapsing to none.
      transform().SetLocalRotation(baseRotation_ * Transform::EulerToQuat(c.rotation * progress));
      return;
  }
}

QL_REGISTER_COMPONENT(Animation) {
  t.Field("clips", &Animation::clips);
  t.Field("clip", &Animation::clip);
  t.Field("playAutomatically", &Animation::playAutomatically);
  t.Method("Play", &Animation::Play);
  t.Method("PlayDefault", &Animation::PlayDefault);
  t.Method("Stop", &Animation::Stop);
}

}  // namespace ql
