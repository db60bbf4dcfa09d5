/*
 * Converts between Euler degrees and quaternions, and between local and world space along a chain
 * of parents. Position, rotation and scale are held relative to the parent; world values are
 * worked out on each call by recursing through owner_->parent(). World setters go the other way:
 * they take the parent's part out and store what is left as the local value.
 */
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/object.h"

namespace ql {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;
// Brings an angle into 0 up to 360. fmod keeps the sign, so -450 becomes -90 and then 270; a
// result within 0.0001 of a full turn reads as 0, so rounding noise around zero does not show up
// as 359.99999.
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 359.9999f) r = 0.0f;
  return r;
}
}  // namespace

glm::quat Transform::EulerToQuat(const glm::vec3& d) {
  // Z first, then X, then Y (the order scene data and level designers use).
  glm::quat qx = glm::angleAxis(d.x * kDegToRad, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(d.y * kDegToRad, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(d.z * kDegToRad, glm::vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::QuatToEuler(const glm::quat& qIn) {
  glm::quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);
  // For R = Ry * Rx * Rz: m[2][1] (column 2, row 1) = -sin(x).
  float sx = -m[2][1];
  // Rounding can leave the sine slightly outside -1..1, where asin would give NaN.
  sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
  float x = std::asin(sx);
  float y, z;
  // Near x = 90 or -90 degrees cos(x) goes to zero, and with it both arguments of each atan2 here,
  // so y and z can no longer be told apart.
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold the whole turn into Y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { localRotation_ = EulerToQuat(d); }

glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(glm::mat4(1.0f), localScale_);
  const GameObject* parent = owner_->parent();
  return parent ? parent->transform().localToWorldMatrix() * local : local;
}

glm::vec3 Transform::position() const {
  const GameObject* parent = owner_->parent();
  return parent ? parent->transform().TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const glm::vec3& world) {
  const GameObject* parent = owner_->parent();
  localPosition_ = parent ? parent->transform().InverseTransformPoint(world) : world;
}

glm::quat Transform::rotation() const {
  const GameObject* parent = owner_->parent();
  return parent ? parent->transform().rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
  const GameObject* parent = owner_->parent();
  // World rotation is parent * local, so the parent's inverse goes on the left.
  localRotation_ = glm::normalize(parent ? glm::inverse(parent->transform().rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

glm::vec3 Transform::lossyScale() const {
  const GameObject* parent = owner_->parent();
  return parent ? parent->transform().lossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(world, 1.0f));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 f = target - position();
  if (glm::dot(f, f) < 1e-12f) return;
  f = glm::normalize(f);
  glm::vec3 r = glm::cross(worldUp, f);
  // worldUp parallel to the view direction gives a zero cross product, which cannot be normalized.
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);  // looking straight up or down
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  SetRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

// Multiplying on the right turns the object about its own axes, not its parent's.
void Transform::Rotate(const glm::vec3& eulerDegrees) {
  SetLocalRotation(localRotation_ * EulerToQuat(eulerDegrees));
}

}  // namespace ql
