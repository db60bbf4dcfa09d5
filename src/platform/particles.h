#pragma once
// Small effects made of many short-lived points: dust behind the wheels, water splashes, sparks
// on hits, fireworks, the glint on a coin. Simulated every frame in world space, headless too
// (counts and positions are the same with or without a window); the window draws each point as
// a soft round sprite that faces the camera.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/vehicle.h"

namespace ql {

struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 1.0f;  // start size scale of this one particle (random spread)
};

class ParticleEmitter : public Component {
  QL_COMPONENT(ParticleEmitter)
 public:
  ParticleEmitter();
  ~ParticleEmitter() override;

  // Emission.
  bool emitting = true;     // emits `rate` per second while true
  float rate = 10.0f;       // particles per second
  int burst = 0;            // emitted at once each time the emitter is enabled or played
  float burstInterval = 0.0f;  // seconds between repeated bursts while emitting; 0: once
  int maxParticles = 200;
  // Where and how they leave: from a ball of `radius` around the object, along its local
  // `direction` within a cone of `spread` degrees (180: every way), at `speed` m/s.
  glm::vec3 direction{0.0f, 1.0f, 0.0f};
  float spread = 25.0f;
  float radius = 0.0f;
  float speed = 2.0f;
  float speedRandom = 0.3f;  // share of `speed` each particle may differ by
  // Motion and looks over a particle's life.
  float lifetime = 1.0f;
  float lifetimeRandom = 0.2f;
  float gravity = 0.0f;  // m/s^2 pulling down (negative: rising smoke)
  float drag = 0.0f;     // share of velocity lost per second
  float startSize = 0.2f;
  float endSize = 0.4f;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
  bool additive = false;  // glowing: adds light (sparks, fireworks, sparkles)
  // Triggers. `wheel`: emit only while that wheel touches the ground, from where it touches,
  // more the faster it turns (the full `rate` at `fullRateSpeed` m/s of tyre speed).
  Ref<WheelCollider> wheel;
  float fullRateSpeed = 8.0f;
  // A collision of this object at more than this speed emits `hitCount` at the contact (0: off).
  float collisionSpeed = 0.0f;
  // A trigger entered by this object's colliders emits `hitCount` where the other object is.
  bool emitOnTrigger = false;
  int hitCount = 12;

  void Play();  // emitting again, with a burst
  void Stop();  // no new particles; the live ones finish their lives
  void Emit(int count);
  void EmitAt(const glm::vec3& worldPosition, int count);
  void Clear();
  bool isPlaying() const { return emitting || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Colour and size of a particle now.
  glm::vec4 ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;

  void OnEnable() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;

  static const std::vector<ParticleEmitter*>& Instances();

 private:
  float Random01();
  void Spawn(const glm::vec3& origin, const glm::quat& rotation);
  std::vector<Particle> particles_;
  float carry_ = 0.0f;      // fractional particles owed by the rate
  float sinceBurst_ = 0.0f;
  uint32_t seed_ = 0x9e3779b9u;
  size_t instanceSlot_ = 0;
};

}  // namespace ql
