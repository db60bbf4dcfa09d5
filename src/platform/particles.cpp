/*
 * Simulates particles on the CPU for each emitter component and works out their colour and size
 * from their age. Every source of particles, whether the steady rate, bursts, collisions or
 * triggers, passes through EmitAt to Spawn, which enforces the cap and draws the random values.
 * Update first ages and moves the living particles, then adds new ones, so a stopped emitter still
 * plays out what it has. Particles are kept in world space and do not follow the emitter once
 * spawned.
 */
#include "platform/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/instance_list.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace ql {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr int kParticleCap = 5000;  // per emitter, whatever a scene file asks for

// A unit vector within `spreadDegrees` of `axis`, uniform over the cap of the sphere.
glm::vec3 InCone(const glm::vec3& axis, float spreadDegrees, float u, float v) {
  // The area of a spherical cap grows with its height, so drawing the cosine evenly spreads
  // directions evenly. With a spread of 60 degrees cosMax is 0.5, and u = 1 gives the rim; 180
  // degrees covers the whole sphere.
  const float cosMax = std::cos(glm::radians(std::clamp(spreadDegrees, 0.0f, 180.0f)));
  const float cosT = 1.0f - u * (1.0f - cosMax);
  const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
  const float phi = 2.0f * kPi * v;
  const glm::vec3 a = glm::dot(axis, axis) > 1e-12f ? glm::normalize(axis) : glm::vec3(0, 1, 0);
  // The helper must not be nearly parallel to the axis, or the cross product would be close to
  // zero and could not be normalized.
  const glm::vec3 helper = std::abs(a.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 x = glm::normalize(glm::cross(helper, a));
  const glm::vec3 y = glm::cross(a, x);
  return a * cosT + (x * std::cos(phi) + y * std::sin(phi)) * sinT;
}
}  // namespace

ParticleEmitter::ParticleEmitter() {
  // Each emitter its own sequence, the same from run to run.
  static uint32_t created = 0;
  // Setting the lowest bit keeps the seed from being zero, a state the shifts in Random01 could
  // not leave.
  seed_ = 0x9e3779b9u * (++created) | 1u;
  detail::Enlist(this, instanceSlot_);
}
ParticleEmitter::~ParticleEmitter() { detail::Unlist(this, instanceSlot_, &ParticleEmitter::instanceSlot_); }
const std::vector<ParticleEmitter*>& ParticleEmitter::Instances() { return detail::InstanceList<ParticleEmitter>(); }

// A small generator of its own keeps runs repeatable and leaves the game's random numbers alone.
float ParticleEmitter::Random01() {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  // The upper 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
  return static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleEmitter::Spawn(const glm::vec3& origin, const glm::quat& rotation) {
  const int cap = std::clamp(maxParticles, 0, kParticleCap);
  if (static_cast<int>(particles_.size()) >= cap) return;
  Particle p;
  const float u = Random01(), v = Random01();
  const glm::vec3 dir = InCone(rotation * direction, spread, u, v);
  p.position = origin;
  // The cube root fills the ball evenly: half the radius encloses an eighth of the volume, and a
  // draw of 0.125 gives exactly half the radius.
  if (radius > 0.0f) p.position += InCone({0, 1, 0}, 180.0f, Random01(), Random01()) * (radius * std::cbrt(Random01()));
  // A speed of 10 with speedRandom 0.2 gives values from 8 to 12; lifetime varies the same way.
  // Its floor of 0.01 keeps the division by lifetime in ColorOf and SizeOf valid.
  p.velocity = dir * (speed * (1.0f + speedRandom * (2.0f * Random01() - 1.0f)));
  p.lifetime = std::max(0.01f, lifetime * (1.0f + lifetimeRandom * (2.0f * Random01() - 1.0f)));
  p.size = 0.8f + 0.4f * Random01();
  particles_.push_back(p);
}

void ParticleEmitter::EmitAt(const glm::vec3& worldPosition, int count) {
  if (count <= 0) return;
  const glm::quat rotation = transform().rotation();
  for (int i = 0; i < count; ++i) Spawn(worldPosition, rotation);
}

void ParticleEmitter::Emit(int count) { EmitAt(transform().position(), count); }

void ParticleEmitter::Play() {
  emitting = true;
  sinceBurst_ = 0.0f;
  Emit(burst);
}

void ParticleEmitter::Stop() { emitting = false; }

void ParticleEmitter::Clear() {
  particles_.clear();
  carry_ = 0.0f;
}

// An emitter tied to a wheel gives no opening burst, since its output depends on the wheel's
// contact and speed.
void ParticleEmitter::OnEnable() {
  sinceBurst_ = 0.0f;
  if (!wheel) Emit(burst);
}

glm::vec4 ParticleEmitter::ColorOf(const Particle& p) const {
  return glm::mix(startColor, endColor, std::clamp(p.age / p.lifetime, 0.0f, 1.0f));
}

float ParticleEmitter::SizeOf(const Particle& p) const {
  return p.size * glm::mix(startSize, endSize, std::clamp(p.age / p.lifetime, 0.0f, 1.0f));
}

void ParticleEmitter::Update() {
  const float dt = Time::deltaTime();
  if (dt <= 0.0f) return;
  // Age and move what is alive; the dead are swapped out (order does not matter to drawing).
  const glm::vec3 pull{0.0f, -gravity, 0.0f};
  // A drag of 2 over 0.1 seconds keeps 0.8 of the velocity. The lower bound stops a long frame
  // from reversing the motion.
  const float keep = std::max(0.0f, 1.0f - drag * dt);
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // i is not advanced, because the particle moved into this place has yet to be updated.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity = p.velocity * keep + pull * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  if (!emitting) return;

  float perSecond = std::max(rate, 0.0f);
  glm::vec3 origin = transform().position();
  if (wheel) {
    const WheelCollider* w = wheel.get();
    if (!w || !w->isActiveAndEnabled() || !w->isGrounded()) {
      // Dropping the fraction means that nothing saved up from before carries over when the wheel
      // touches ground again.
      carry_ = 0.0f;
      return;
    }
    // Turns revolutions per minute into surface speed: 600 rpm at radius 0.3 is about 18.8 units
    // per second. The rate then grows in proportion until fullRateSpeed is reached.
    const float tyreSpeed = std::abs(w->rpm()) * 2.0f * kPi / 60.0f * w->radius;
    perSecond *= std::clamp(tyreSpeed / std::max(fullRateSpeed, 0.1f), 0.0f, 1.0f);
    origin = w->contactPoint() + w->contactNormal() * 0.05f;
  } else if (burstInterval > 0.0f && burst > 0) {
    sinceBurst_ += dt;
    // A long frame can owe several bursts: with an interval of 0.5, 1.2 seconds give two and leave
    // 0.2 for later.
    while (sinceBurst_ >= burstInterval) {
      sinceBurst_ -= burstInterval;
      Emit(burst);
    }
  }
  // Carries the fraction between frames so that low rates are not lost. At 50 per second and 60
  // frames, the first frame adds 0.83 and emits none; the second reaches 1.67, emits one and keeps
  // 0.67.
  carry_ += perSecond * dt;
  const int count = static_cast<int>(carry_);
  carry_ -= static_cast<float>(count);
  EmitAt(origin, count);
}

void ParticleEmitter::OnCollisionEnter(const Collision& collision) {
  // A threshold of zero or less switches collision particles off.
  if (collisionSpeed <= 0.0f || glm::length(collision.relativeVelocity) < collisionSpeed) return;
  EmitAt(collision.point, hitCount);
}

void ParticleEmitter::OnTriggerEnter(Collider& other) {
  if (!emitOnTrigger) return;
  EmitAt(other.owningObject().transform().position(), hitCount);
}

// Instantiate copies the fields registered here. Living particles, the carried fraction and the
// seed are not among them, so a copy starts empty with its own random sequence.
QL_REGISTER_COMPONENT(ParticleEmitter) {
  t.Field("emitting", &ParticleEmitter::emitting);
  t.Field("rate", &ParticleEmitter::rate);
  t.Field("burst", &ParticleEmitter::burst);
  t.Field("burstInterval", &ParticleEmitter::burstInterval);
  t.Field("maxParticles", &ParticleEmitter::maxParticles);
  t.Field("direction", &ParticleEmitter::direction);
  t.Field("spread", &ParticleEmitter::spread);
  t.Field("radius", &ParticleEmitter::radius);
  t.Field("speed", &ParticleEmitter::speed);
  t.Field("speedRandom", &ParticleEmitter::speedRandom);
  t.Field("lifetime", &ParticleEmitter::lifetime);
  t.Field("lifetimeRandom", &ParticleEmitter::lifetimeRandom);
  t.Field("gravity", &ParticleEmitter::gravity);
  t.Field("drag", &ParticleEmitter::drag);
  t.Field("startSize", &ParticleEmitter::startSize);
  t.Field("endSize", &ParticleEmitter::endSize);
  t.Field("startColor", &ParticleEmitter::startColor);
  t.Field("endColor", &ParticleEmitter::endColor);
  t.Field("additive", &ParticleEmitter::additive);
  t.Field("wheel", &ParticleEmitter::wheel);
  t.Field("fullRateSpeed", &ParticleEmitter::fullRateSpeed);
  t.Field("collisionSpeed", &ParticleEmitter::collisionSpeed);
  t.Field("emitOnTrigger", &ParticleEmitter::emitOnTrigger);
  t.Field("hitCount", &ParticleEmitter::hitCount);
  t.Method("Play", &ParticleEmitter::Play);
  t.Method("Stop", &ParticleEmitter::Stop);
  t.Method("Emit", &ParticleEmitter::Emit);
  t.Method("Clear", &ParticleEmitter::Clear);
}

}  // namespace ql
