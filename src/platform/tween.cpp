/*
 * Runs timed changes to objects. Each tween is a record in one shared vector, and a Tween handle
 * finds its record by id. Once per LateFrame, AdvanceAll moves the elapsed time on, eases it to a
 * fraction and has Apply write the transform or call the value callback; Finish then ends a tween
 * that is done. Callbacks may make or kill tweens, so records are looked up again after them.
 * Killing only sets a flag, and the sweep after the pass removes the record, which keeps indices
 * steady while it runs.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace ql {

// Clamping first makes inputs outside 0..1 give the end values. The two-part curves meet at 0.5:
// InOutQuad gives 0.5 there and 0.875 at 0.75.
float EaseValue(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InOutSine: return 0.5f - 0.5f * std::cos(3.14159265f * t);
  }
  return t;
}

namespace {

enum class Kind { Position, LocalPosition, Rotation, Int, Float };

// `kind` picks the pair in use: the V fields for positions, the Q fields for rotation, the F
// fields for Int and Float.
struct TweenRec {
  uint32_t id = 0;
  Kind kind = Kind::Position;
  Ref<GameObject> target;
  int64_t duration = 0;  // ticks of tween time (Time::kTicksPerSecond)
  int64_t elapsed = 0;
  float speed = 1.0f;
  Ease ease = kDefaultEase;
  bool unscaled = false;
  bool paused = false;
  bool started = false;
  bool dead = false;
  int createdFrame = 0;
  glm::vec3 fromV{0.0f}, toV{0.0f};
  glm::quat fromQ{1, 0, 0, 0}, toQ{1, 0, 0, 0};
  float fromF = 0.0f, toF = 0.0f;
  // Shared so that calling one never copies it, and a callback that makes more tweens (and so
  // moves this record) still runs from storage it keeps alive.
  std::shared_ptr<std::function<void(int)>> onInt;
  std::shared_ptr<std::function<void(float)>> onFloat;
  std::shared_ptr<std::function<void()>> onUpdate;
  std::shared_ptr<std::function<void()>> onComplete;
};

struct TweenWorld {
  std::vector<TweenRec> tweens;  // ids ascending
  uint32_t nextId = 1;
};

TweenWorld& TW() {
  static TweenWorld w;
  return w;
}

// The binary search needs ascending ids, which Make keeps by appending and the sweep by preserving
// order. Dead records count as missing. The pointer is good only until the vector changes, so do
// not hold it across a callback.
TweenRec* FindTween(uint32_t id) {
  auto& v = TW().tweens;
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const TweenRec& r, uint32_t k) { return r.id < k; });
  if (it == v.end() || it->id != id || it->dead) return nullptr;
  return &*it;
}

Tween Make(GameObject& target, Kind kind, float duration) {
  TweenWorld& w = TW();
  TweenRec r;
  r.id = w.nextId++;
  r.kind = kind;
  r.target = Ref<GameObject>(&target);
  // Written as a negated test so that NaN is caught as well as negative values.
  if (!(duration >= 0.0f)) {
    Log::Warning(Str("tween on ", target.path(), ": duration ", duration, " is below 0; using 0"));
    duration = 0.0f;
  }
  r.duration = Time::ToTicks(duration);
  r.createdFrame = Time::frameCount();
  w.tweens.push_back(std::move(r));
  return Tween(w.tweens.back().id);
}

// Takes the start value the first time the tween runs, so it starts from where its object is
// then, not where it was when the tween was made.
void Capture(TweenRec& r) {
  Transform& t = r.target->transform();
  switch (r.kind) {
    case Kind::Position: r.fromV = t.position(); break;
    case Kind::LocalPosition: r.fromV = t.localPosition(); break;
    case Kind::Rotation:
      r.fromQ = t.rotation();
      if (glm::dot(r.fromQ, r.toQ) < 0.0f) r.toQ = -r.toQ;  // the shortest way round
      break;
    // Int and Float got their start value when they were made, so nothing is captured.
    default: break;
  }
  r.started = true;
}

// Applies the eased fraction and calls the value callback; returns false if the tween died.
bool Apply(uint32_t id, float e) {
  TweenRec* r = FindTween(id);
  if (!r) return false;
  Transform& t = r->target->transform();
  switch (r->kind) {
    case Kind::Position: t.SetPosition(r->fromV + (r->toV - r->fromV) * e); break;
    case Kind::LocalPosition: t.SetLocalPosition(r->fromV + (r->toV - r->fromV) * e); break;
    case Kind::Rotation: t.SetRotation(glm::slerp(r->fromQ, r->toQ, e)); break;
    case Kind::Int: {
      // lround rounds halves away from zero: 0 to 5 at a fraction of 0.5 is 2.5 and reports 3.
      int value = static_cast<int>(std::lround(r->fromF + (r->toF - r->fromF) * e));
      if (auto cb = r->onInt) Guarded("Tween", r->target.get(), "update", [&] { (*cb)(value); });
      break;
    }
    case Kind::Float: {
      float value = r->fromF + (r->toF - r->fromF) * e;
      if (auto cb = r->onFloat) Guarded("Tween", r->target.get(), "update", [&] { (*cb)(value); });
      break;
    }
  }
  // The value callback may have killed this tween or moved its record, so the old pointer must not
  // be used.
  r = FindTween(id);
  if (!r) return false;
  if (auto cb = r->onUpdate) Guarded("Tween", r->target.get(), "update", [&] { (*cb)(); });
  return FindTween(id) != nullptr;
}

void Finish(uint32_t id) {
  TweenRec* r = FindTween(id);
  if (!r) return;
  auto cb = r->onComplete;
  // Marked dead before the callback runs, so inside it active() is false and a Kill does nothing;
  // completion cannot run twice.
  r->dead = true;
  if (cb) Guarded("Tween", r->target.get(), "completion", [&] { (*cb)(); });
}

void AdvanceAll() {
  TweenWorld& w = TW();
  const int frame = Time::frameCount();
  // Whole ticks, like the engine's clock: a 1 s tween at 60 frames a second ends on frame 60,
  // not 61 as summed floats would have it.
  const int64_t scaled = Time::ToTicks(Time::deltaTime());
  const int64_t real = Time::ToTicks(Time::unscaledDeltaTime());
  // Tweens made by callbacks during this pass wait for the next frame.
  const uint32_t lastId = w.nextId;
  // An index, not an iterator: a callback that makes a tween can reallocate the vector.
  for (size_t i = 0; i < w.tweens.size(); ++i) {
    TweenRec& r = w.tweens[i];
    if (r.id >= lastId) break;
    if (r.dead || r.paused || r.createdFrame == frame) continue;
    if (!r.target) {
      r.dead = true;  // its object is gone, and so is it
      continue;
    }
    if (!r.started) Capture(r);
    // Speed scales the ticks, not the duration. At speed 2 a 1/60 s frame adds 2,000,000 ticks, so
    // a 1 s tween of 60,000,000 ends after 30 frames.
    const double step = static_cast<double>(r.unscaled ? real : scaled) * std::max(0.0f, r.speed);
    r.elapsed = std::min(r.duration, r.elapsed + static_cast<int64_t>(std::llround(step)));
    const bool done = r.elapsed >= r.duration;
    // A finished tween takes exactly 1 without the division, which for a zero duration would be 0
    // / 0.
    const float e =
        done ? 1.0f : EaseValue(r.ease, static_cast<float>(static_cast<double>(r.elapsed) / static_cast<double>(r.duration)));
    // Copied because `r` may dangle once Apply has run callbacks.
    const uint32_t id = r.id;
    if (Apply(id, e) && done) Finish(id);
  }
  std::erase_if(w.tweens, [](const TweenRec& r) { return r.dead; });
}

class TweenSubsystem final : public EngineSubsystem {
 public:
  void LateFrame() override { AdvanceAll(); }
  // Drops tweens without their completion callbacks. `nextId` keeps counting, so a handle from
  // before the reset does not match a new tween.
  void Reset() override { TW().tweens.clear(); }
};

struct Registrar {
  Registrar() {
    static TweenSubsystem* tweens = new TweenSubsystem();  // never freed: outlives every tween
    Engine::AddSubsystem(tweens);
  }
};
const Registrar registrar;

}  // namespace

// Paused tweens count as active. So does one whose object is gone, until AdvanceAll reaches it
// unpaused and marks it dead.
bool Tween::active() const { return FindTween(id_) != nullptr; }

// Like the other setters, does nothing once the tween has ended and still returns the handle, so
// chained calls remain valid.
Tween& Tween::SetEase(Ease ease) {
  if (TweenRec* r = FindTween(id_)) r->ease = ease;
  return *this;
}

Tween& Tween::SetSpeed(float speed) {
  // Speed 0 holds the tween where it is. With 0 as the first argument, std::max also turns NaN
  // into 0.
  if (TweenRec* r = FindTween(id_)) r->speed = std::max(0.0f, speed);
  return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
  if (TweenRec* r = FindTween(id_)) r->unscaled = unscaled;
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
  if (TweenRec* r = FindTween(id_)) r->onUpdate = std::make_shared<std::function<void()>>(std::move(callback));
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  if (TweenRec* r = FindTween(id_)) r->onComplete = std::make_shared<std::function<void()>>(std::move(callback));
  return *this;
}

void Tween::Pause() {
  if (TweenRec* r = FindTween(id_)) r->paused = true;
}

void Tween::Play() {
  if (TweenRec* r = FindTween(id_)) r->paused = false;
}

// With `complete`, jumps to the end value and runs the update and completion callbacks at once,
// even if paused. Otherwise, or when the object is gone, no callback runs.
void Tween::Kill(bool complete) {
  TweenRec* r = FindTween(id_);
  if (!r) return;
  if (complete && r->target) {
    // A tween that has not run yet has no start value, and Apply computes the end from start and
    // target together.
    if (!r->started) Capture(*r);
    r->elapsed = r->duration;
    if (Apply(id_, 1.0f)) Finish(id_);
    return;
  }
  r->dead = true;
}

float Tween::elapsed() const {
  const TweenRec* r = FindTween(id_);
  return r ? static_cast<float>(Time::ToSeconds(r->elapsed)) : 0.0f;
}

// In tween time, before speed: a 2 s tween at speed 2 reports 2 but takes 1 s.
float Tween::duration() const {
  const TweenRec* r = FindTween(id_);
  return r ? static_cast<float>(Time::ToSeconds(r->duration)) : 0.0f;
}

namespace tweens {

Tween MovePosition(GameObject& target, const glm::vec3& to, float duration) {
  Tween t = Make(target, Kind::Position, duration);
  // No null check is needed, since Make has just added this id and nothing has run in between.
  FindTween(t.id())->toV = to;
  return t;
}

Tween MoveLocalPosition(GameObject& target, const glm::vec3& to, float duration) {
  Tween t = Make(target, Kind::LocalPosition, duration);
  FindTween(t.id())->toV = to;
  return t;
}

Tween RotateTo(GameObject& target, const glm::quat& to, float duration) {
  Tween t = Make(target, Kind::Rotation, duration);
  // The dot test in Capture and the slerp in Apply work on unit quaternions.
  FindTween(t.id())->toQ = glm::normalize(to);
  return t;
}

Tween RotateTo(GameObject& target, const glm::vec3& eulerDegrees, float duration) {
  return RotateTo(target, Transform::EulerToQuat(eulerDegrees), duration);
}

Tween Int(GameObject& owner, int from, int to, float duration, std::function<void(int)> onValue) {
  Tween t = Make(owner, Kind::Int, duration);
  TweenRec* r = FindTween(t.id());
  r->fromF = static_cast<float>(from);
  r->toF = static_cast<float>(to);
  // Without a callback the tween still runs as a timer, and OnUpdate and OnComplete still fire.
  if (onValue) r->onInt = std::make_shared<std::function<void(int)>>(std::move(onValue));
  return t;
}

Tween Float(GameObject& owner, float from, float to, float duration, std::function<void(float)> onValue) {
  Tween t = Make(owner, Kind::Float, duration);
  TweenRec* r = FindTween(t.id());
  r->fromF = from;
  r->toF = to;
  if (onValue) r->onFloat = std::make_shared<std::function<void(float)>>(std::move(onValue));
  return t;
}

// Runs no completion callbacks and returns only the tweens it newly killed. It erases nothing, so
// a callback may call it during AdvanceAll.
int KillAll(const GameObject& target) {
  int n = 0;
  for (TweenRec& r : TW().tweens) {
    if (!r.dead && r.target.get() == &target) {
      r.dead = true;
      ++n;
    }
  }
  return n;
}

// Counts paused tweens, but unlike active() leaves out those whose object is gone.
int activeCount() {
  int n = 0;
  for (const TweenRec& r : TW().tweens) n += (!r.dead && r.target) ? 1 : 0;
  return n;
}

}  // namespace tweens

}  // namespace ql
