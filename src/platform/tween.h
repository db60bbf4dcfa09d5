#pragma once
// Tweens: a position, an orientation or a number carried from where it is to a goal over a
// duration, eased (ease-out quadratic unless told otherwise), in scaled time at a playback
// speed of its own. A tween belongs to an object and dies with it, silently.
//
//   tweens::MovePosition(*camera, station.position(), 2.5f);
//   tweens::RotateTo(*camera, station.rotation(), 2.5f);
//   tweens::Int(*label, 0, static_cast<int>(line.size()), 1.0f, [=](int n) { ... }).SetSpeed(0.3f);
//
// Tweens advance once per frame, after LateUpdate, and not in the frame they are made in: a
// 1 s tween made during frame F has its last update on the frame when 1 s has passed since F,
// as a one-second wait would. At time scale 0 they hold.
#include <cstdint>
#include <functional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/object.h"

namespace ql {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InOutSine };
constexpr Ease kDefaultEase = Ease::OutQuad;
// The eased fraction of the way for a fraction `t` (0..1) of the time.
float EaseValue(Ease ease, float t);

// A handle on a tween; it goes quiet (and every call does nothing) once the tween has finished
// or been killed.
class Tween {
 public:
  Tween() = default;
  explicit Tween(uint32_t id) : id_(id) {}

  bool active() const;  // not yet finished or killed
  Tween& SetEase(Ease ease);
  // Playback speed: 2 runs twice as fast, 0.3 takes 1 / 0.3 times as long.
  Tween& SetSpeed(float speed);
  // Real time instead of scaled time.
  Tween& SetUnscaled(bool unscaled = true);
  Tween& OnUpdate(std::function<void()> callback);
  Tween& OnComplete(std::function<void()> callback);
  void Pause();
  void Play();
  // Ends it where it is; with `complete`, jumps to the goal (and calls OnComplete) first.
  void Kill(bool complete = false);
  float elapsed() const;   // tween time run so far
  float duration() const;
  uint32_t id() const { return id_; }

 private:
  uint32_t id_ = 0;
};

namespace tweens {
// World position.
Tween MovePosition(GameObject& target, const glm::vec3& to, float duration);
Tween MoveLocalPosition(GameObject& target, const glm::vec3& to, float duration);
// World orientation, the shortest way round.
Tween RotateTo(GameObject& target, const glm::quat& to, float duration);
Tween RotateTo(GameObject& target, const glm::vec3& eulerDegrees, float duration);
// A number from `from` to `to`; `onValue` is called with the current value at every update.
Tween Int(GameObject& owner, int from, int to, float duration, std::function<void(int)> onValue);
Tween Float(GameObject& owner, float from, float to, float duration, std::function<void(float)> onValue);

// Kills every tween of an object (without completing them).
int KillAll(const GameObject& target);
int activeCount();
}  // namespace tweens

}  // namespace ql
