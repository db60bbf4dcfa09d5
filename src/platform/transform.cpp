/*
 * Converts between Euler angles in degrees and quaternions, and derives each transform's cached
 * world placement from its parent's placement and its own local values. The world-space setters
 * convert their input into the parent's space and pass it to the local setters. Rebuild asks the
 * parent for its placement first, while InvalidateTree passes staleness on to the children.
 */
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/object.h"

namespace ql {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;
// Maps an angle into 0 up to but not including 360: -90 becomes 270. Values just under 360 snap to
// 0, so rounding noise around zero does not show as a full turn.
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
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
  float x = std::asin(sx);
  float y, z;
  // 0.9999 is an X of about 89.2 degrees. Beyond it cos(x) nears 0, and it scales both arguments
  // of each atan2 below.
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold the whole turn into Y.
    y = std::atan2(-m[0][2], m[0][0]);
    // At X = 90 only Y minus Z can be recovered: (90, 50, 20) comes back as (90, 30, 0), the same
    // orientation.
    z = 0.0f;
  }
  return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(EulerToQuat(d)); }

// Scaling the three rotation columns and then setting the fourth gives translation * rotation *
// scale, so scale acts first on a point.
void Transform::Rebuild() const {
  glm::mat4 local = glm::mat4_cast(localRotation_);
  local[0] *= localScale_.x;
  local[1] *= localScale_.y;
  local[2] *= localScale_.z;
  local[3] = glm::vec4(localPosition_, 1.0f);
  if (const GameObject* parent = owner_->parent()) {
    const WorldPlacement& p = parent->transform().World();
    world_.matrix = p.matrix * local;
    world_.rotation = p.rotation * localRotation_;
    world_.scale = p.scale * localScale_;
  } else {
    world_.matrix = local;
    world_.rotation = localRotation_;
    world_.scale = localScale_;
  }
  dirty_ = false;
}

void Transform::InvalidateTree() {
  dirty_ = true;
  for (size_t i = 0; i < owner_->childCount(); ++i) owner_->childPtr(i)->transform().Invalidate();
}

void Transform::SetPosition(const glm::vec3& world) {
  const GameObject* parent = owner_->parent();
  SetLocalPosition(parent ? parent->transform().InverseTransformPoint(world) : world);
}

// Solves parent * local = world for the local rotation, the product that Rebuild forms.
void Transform::SetRotation(const glm::quat& world) {
  const GameObject* parent = owner_->parent();
  SetLocalRotation(parent ? glm::inverse(parent->transform().rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(glm::inverse(World().matrix) * glm::vec4(world, 1.0f));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 f = target - position();
  if (glm::dot(f, f) < 1e-12f) return;
  f = glm::normalize(f);
  glm::vec3 r = glm::cross(worldUp, f);
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);  // looking straight up or down
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  // The columns are the images of the X, Y and Z axes, so local +Z ends up facing the target.
  SetRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

// Multiplying on the right turns the object about its own axes, not its parent's.
void Transform::Rotate(const glm::vec3& eulerDegrees) {
  SetLocalRotation(localRotation_ * EulerToQuat(eulerDegrees));
}

}  // namespace ql
