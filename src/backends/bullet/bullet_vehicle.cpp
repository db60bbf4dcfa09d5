#include "backends/bullet/bullet_vehicle.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

namespace ql::bullet {

namespace {
// Bullet turns a wheel rolling forward by a negative angle about our +x axle.
constexpr float kSpinSign = -1.0f;
}  // namespace

// Wheel rays see solid colliders only, never triggers and never the chassis itself.
class BulletVehicle::Raycaster final : public btVehicleRaycaster {
 public:
  Raycaster(btDynamicsWorld& world, const btCollisionObject* chassis) : world_(world), chassis_(chassis) {}

  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Closest final : btCollisionWorld::ClosestRayResultCallback {
      const btCollisionObject* self;
      Closest(const btVector3& a, const btVector3& b, const btCollisionObject* s)
          : ClosestRayResultCallback(a, b), self(s) {}
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == self) return false;
        return (proxy->m_collisionFilterGroup & m_collisionFilterMask) != 0;
      }
    };
    Closest cb(from, to, chassis_);
    // Bullet's default convex ray test is centimetres off on large boxes (a flat ground).
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = kSolidGroups;
    world_.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.safeNormalize();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject* chassis_;
};

BulletVehicle::BulletVehicle(BulletPhysics& physics, Rigidbody& chassis, std::vector<WheelSetup> wheels)
    : physics_(physics), chassis_(&chassis), setups_(std::move(wheels)) {
  inputs_.resize(setups_.size());
  states_.resize(setups_.size());
  if (BodyRec* rec = physics_.BodyOf(chassis)) Bind(*rec);
}

BulletVehicle::~BulletVehicle() {
  Unbind();
  physics_.ForgetVehicle(this);
}

void BulletVehicle::SetInWorld(bool on) { inWorld_ = on && vehicle_ != nullptr; }

void BulletVehicle::Bind(BodyRec& rec) {
  Unbind();
  bound_ = &rec;
  rec.neverSleep = true;
  if (!rec.kinematic) rec.body->forceActivationState(DISABLE_DEACTIVATION);
  raycaster_ = std::make_unique<Raycaster>(physics_.world(), rec.body.get());
  btRaycastVehicle::btVehicleTuning tuning;
  vehicle_ = std::make_unique<btRaycastVehicle>(tuning, rec.body.get(), raycaster_.get());
  vehicle_->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward
  const btTransform toBody = rec.Frame().inverse();
  const Transform& t = rec.rb->transform();
  for (const WheelSetup& w : setups_) {
    btVector3 connection = toBody * ToBt(t.TransformPoint(w.connection));
    tuning.m_suspensionStiffness = w.stiffness;
    tuning.m_suspensionCompression = w.dampingCompression;
    tuning.m_suspensionDamping = w.dampingRelaxation;
    tuning.m_maxSuspensionTravelCm = w.maxTravel * 100.0f;
    tuning.m_frictionSlip = w.frictionSlip;
    tuning.m_maxSuspensionForce = w.maxSuspensionForce;
    btWheelInfo& info = vehicle_->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0), w.restLength,
                                           w.radius, tuning, w.front);
    info.m_rollInfluence = w.rollInfluence;
  }
  vehicle_->resetSuspension();
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) vehicle_->updateWheelTransform(i, false);
  SetInWorld(!rec.kinematic);
}

void BulletVehicle::Unbind() {
  SetInWorld(false);
  vehicle_.reset();
  raycaster_.reset();
  if (bound_) bound_->neverSleep = false;
  bound_ = nullptr;
  for (WheelState& s : states_) s.grounded = false;
}

void BulletVehicle::SetWheelInput(int wheel, float engineForce, float brakeForce, float steerRadians) {
  if (wheel < 0 || static_cast<size_t>(wheel) >= inputs_.size()) return;
  inputs_[static_cast<size_t>(wheel)] = {engineForce, std::max(0.0f, brakeForce), steerRadians};
}

WheelState BulletVehicle::wheel(int wheel) const {
  if (wheel < 0 || static_cast<size_t>(wheel) >= states_.size()) return {};
  return states_[static_cast<size_t>(wheel)];
}

void BulletVehicle::ResetSuspension() {
  if (!vehicle_) return;
  vehicle_->resetSuspension();
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
    btWheelInfo& w = vehicle_->getWheelInfo(i);
    w.m_deltaRotation = 0;
    w.m_wheelsSuspensionForce = 0;
    vehicle_->updateWheelTransform(i, false);
  }
}

void BulletVehicle::PreStep(float dt) {
  BodyRec* rec = chassis_ ? physics_.BodyOf(*chassis_) : nullptr;
  if (rec != bound_ || (rec && !vehicle_)) {
    if (rec)
      Bind(*rec);
    else
      Unbind();
  }
  if (!vehicle_) return;
  // A kinematic chassis has no mass for the springs to carry: the vehicle rests meanwhile.
  SetInWorld(!bound_->kinematic);
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
    const Input& in = inputs_[static_cast<size_t>(i)];
    // With x right, y up and z forward, Bullet's drive pushes along +z and its steering
    // turns the wheel about +y, toward +x: both signs are ours.
    vehicle_->applyEngineForce(in.engine, i);
    // Bullet's brake is the largest impulse per step; the scene's brake is a force.
    vehicle_->setBrake(in.brake * dt, i);
    vehicle_->setSteeringValue(in.steer, i);
  }
  // Run by hand before the step rather than as one of Bullet's actions (which come after the
  // integration): the springs push, then the step integrates, so a bike at rest reads a
  // velocity of zero instead of the spring's last push.
  if (inWorld_) vehicle_->updateVehicle(dt);
}

void BulletVehicle::PostStep() {
  if (!vehicle_) return;
  const glm::quat chassis = glm::normalize(ToGlm(bound_->body->getWorldTransform().getRotation()));
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
    WheelState& s = states_[static_cast<size_t>(i)];
    const btWheelInfo& w = vehicle_->getWheelInfo(i);
    // Read the ray's findings first: moving the wheel to the chassis' new place clears them.
    s.grounded = inWorld_ && w.m_raycastInfo.m_isInContact;
    s.contactPoint = ToGlm(w.m_raycastInfo.m_contactPointWS);
    s.contactNormal = ToGlm(w.m_raycastInfo.m_contactNormalWS);
    s.suspensionLength = w.m_raycastInfo.m_suspensionLength;
    const bool contact = w.m_raycastInfo.m_isInContact;
    vehicle_->updateWheelTransform(i, false);
    vehicle_->getWheelInfo(i).m_raycastInfo.m_isInContact = contact;
    s.center = ToGlm(w.m_worldTransform.getOrigin());
    // Built here rather than taken from Bullet so that a wheel model with its axle along x
    // turns the way it rolls: steering about the body's up, spin about the axle.
    s.rotation = chassis * glm::angleAxis(inputs_[static_cast<size_t>(i)].steer, glm::vec3(0, 1, 0)) *
                 glm::angleAxis(kSpinSign * w.m_rotation, glm::vec3(1, 0, 0));
    s.spinAngle = kSpinSign * w.m_rotation;
    s.skid = w.m_skidInfo;
  }
}

}  // namespace ql::bullet
