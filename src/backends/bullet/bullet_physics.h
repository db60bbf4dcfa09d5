#pragma once
// The physics world on Bullet: one dynamics world per launch, one record per collider and per
// body, transforms synchronised in and out around each step, and contacts found after the step.
//
// Layout in Bullet:
// - a Rigidbody is one btRigidBody whose shape is a compound of the solid colliders on its
//   object and below it (down to the next body); its frame is the object's, moved to the centre
//   of mass;
// - a static solid collider is a btCollisionObject of its own;
// - every trigger is a btCollisionObject of its own that takes no part in the simulation (its
//   filter mask is empty); a trigger under a body is moved with that body after each step.
// Triggers are tested exactly after the step (contactPairTest against the broadphase's
// candidates), only for what moved; pairs where nothing moved keep their state.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/engine.h"
#include "platform/physics.h"

namespace ql::bullet {

inline btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// Collision filter groups. Triggers have an empty mask: they never make broadphase pairs and
// are only found by the queries after the step.
enum Group : int {
  kStaticGroup = 1,
  kDynamicGroup = 2,
  kKinematicGroup = 4,
  kTriggerGroup = 8,
  kSolidGroups = kStaticGroup | kDynamicGroup | kKinematicGroup,
};

// Remembers the local placement of an object and of its parents up to `stop` (exclusive), so
// that a move anywhere in that chain is seen without computing world matrices every step.
// Only the watched object is ever dereferenced; the chain is walked through its parents.
class PoseWatch {
 public:
  bool Changed(const GameObject& object, const GameObject* stop) const;
  void Capture(const GameObject& object, const GameObject* stop);

 private:
  struct Level {
    const GameObject* object;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
  };
  std::vector<Level> chain_;
};

struct BodyRec;
struct ColRec;

// What a btCollisionObject's user pointer names.
struct ObjTag {
  enum Kind : uint8_t { Body, Static, Trigger };
  Kind kind = Static;
  BodyRec* body = nullptr;  // Body
  ColRec* col = nullptr;    // Static, Trigger
  uint32_t order = 0;       // creation order within this world: decides which side queries a pair
};

struct ColRec {
  Ref<Collider> ref;
  Collider* collider = nullptr;
  uint32_t serial = 0;
  bool trigger = false;
  BodyRec* body = nullptr;  // the body it moves with, if any
  int childIndex = -1;      // solid colliders of a body: index in the compound
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionShape> innerShape;  // what a scaled or hull shape refers to
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btCollisionObject> object;  // static colliders and triggers
  ObjTag tag;
  PoseWatch watch;      // unattached: the whole chain; attached: up to the body's object
  btTransform offset;   // attached: the collider's frame in its body's frame
  uint64_t movedStep = 0;
  // The component's settings when the shape was built; a change (say, fields written just
  // after AddComponent) rebuilds it.
  ColliderShape seenShape;
  size_t seenVertices = 0;
  size_t seenTriangles = 0;
  bool seenTrigger = false;
  glm::vec3 seenCenter{0.0f};
};

class BulletPhysics;

struct BodyRec final : BodyProxy {
  BulletPhysics* physics = nullptr;
  Ref<Rigidbody> ref;
  Rigidbody* rb = nullptr;
  uint32_t serial = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColRec*> children;  // solid colliders, in compound order
  std::vector<ColRec*> triggers;  // triggers that move with the body
  ObjTag tag;
  PoseWatch watch;
  // The Rigidbody's settings as last applied.
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool kinematic = false;
  bool gravity = true;
  bool freezeRotation = false;
  glm::vec3 com{0.0f};
  bool neverSleep = false;  // a vehicle chassis: its wheels push it every step
  // MovePosition / MoveRotation, applied at the next step.
  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  glm::vec3 movePosition{0.0f};
  glm::quat moveRotation{1, 0, 0, 0};
  btVector3 preStepVelocity{0, 0, 0};
  // A kinematic body's velocity, smoothed over a few steps: game code moves transforms once
  // a frame, which at 60 frames and 50 steps a second is one frame's move in most steps and two
  // in some; the smoothed value is what contacts feel.
  btVector3 kinematicVelocity{0, 0, 0};
  btVector3 kinematicSpin{0, 0, 0};
  uint64_t movedStep = 0;

  btTransform Frame() const;  // from the object's transform, centre of mass applied
  bool dynamic() const { return !kinematic; }

  glm::vec3 velocity() const override;
  void SetVelocity(const glm::vec3& v) override;
  glm::vec3 angularVelocity() const override;
  void SetAngularVelocity(const glm::vec3& w) override;
  glm::vec3 pointVelocity(const glm::vec3& worldPoint) const override;
  void AddForce(const glm::vec3& force, ForceMode mode, const glm::vec3* at) override;
  void AddTorque(const glm::vec3& torque, ForceMode mode) override;
  void MoveTo(const glm::vec3* position, const glm::quat* rotation) override;
  void Teleport(const glm::vec3& position, const glm::quat& rotation) override;
  void ApplySettings() override;
  void Sleep() override;
  void WakeUp() override;
  bool sleeping() const override;
};

class BulletVehicle;

class BulletPhysics final : public PhysicsBackend, public EngineSubsystem {
 public:
  BulletPhysics();
  ~BulletPhysics() override;

  // PhysicsBackend
  void AddCollider(Collider& collider) override;
  void RemoveCollider(Collider& collider) override;
  void AddBody(Rigidbody& body) override;
  void RemoveBody(Rigidbody& body) override;
  std::unique_ptr<VehicleProxy> CreateVehicle(Rigidbody& chassis, const std::vector<WheelSetup>& wheels) override;
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
               QueryTriggers triggers, const Rigidbody* ignore) override;
  glm::vec3 gravity() const override { return gravity_; }
  void SetGravity(const glm::vec3& g) override;
  void Step(float dt) override;

  // EngineSubsystem
  void FixedStep() override;
  void Reset() override;

  // For the records and vehicles.
  btDiscreteDynamicsWorld& world() { return *world_; }
  uint64_t step() const { return step_; }
  BodyRec* BodyOf(const Rigidbody& rb) const;
  void ApplyBodySettings(BodyRec& rec);
  void TeleportBody(BodyRec& rec, const glm::vec3& position, const glm::quat& rotation);
  void ForgetVehicle(BulletVehicle* vehicle);

 private:
  struct TriggerPair {
    uint64_t key;
    ColRec* a;  // the trigger (the earlier one when both are)
    ColRec* b;
  };
  struct CollisionPair {
    uint64_t key;
    ColRec* a;
    ColRec* b;
    glm::vec3 relativeVelocity;
    glm::vec3 point;
    glm::vec3 normal;
  };

  void CreateWorld();
  void DestroyWorld();

  // Records.
  BodyRec* NearestBody(const GameObject& object) const;
  void BuildShape(ColRec& rec);
  void AttachCollider(ColRec& rec, BodyRec* body);
  void DetachCollider(ColRec& rec);
  void CreateOwnObject(ColRec& rec);
  void RebuildBody(BodyRec& rec);
  void AddBodyToWorld(BodyRec& rec);
  void UpdateMassProps(BodyRec& rec);
  void PurgeContacts(const ColRec* rec);
  // Rebuilds colliders whose settings changed since they were built; `freshOnly` looks only at
  // those registered since the last step.
  void RefreshColliders(bool freshOnly);
  btTransform ColliderFrame(const ColRec& rec) const;

  // The step.
  void SyncIn(float dt);
  void SyncOut();
  void MoveKinematic(BodyRec& rec, const btTransform& to, float dt);
  void FindCollisions();
  void FindTriggerOverlaps();
  bool Moved(const ObjTag& tag) const;
  const BodyRec* BodyOfTag(const ObjTag& tag) const;
  void QueryFrom(ObjTag& x);
  void TestPair(ObjTag& x, ObjTag& y);
  ColRec* ColliderOfTag(const ObjTag& tag, int index) const;
  btVector3 PreStepVelocity(const ObjTag& tag) const;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  glm::vec3 gravity_{0.0f, -9.81f, 0.0f};

  std::vector<std::unique_ptr<ColRec>> colliders_;  // every registered collider, in order
  std::unordered_map<const Collider*, ColRec*> colliderIndex_;
  std::vector<ColRec*> ownObjects_;                // static colliders and unattached triggers
  std::vector<std::unique_ptr<BodyRec>> bodies_;
  std::vector<BulletVehicle*> vehicles_;
  uint32_t nextSerial_ = 1;
  uint64_t step_ = 0;

  std::vector<TriggerPair> triggerPairs_;
  std::vector<TriggerPair> newTriggerPairs_;
  std::vector<ObjTag*> scratchCandidates_;
  std::vector<std::pair<ColRec*, ColRec*>> scratchPairs_;
  std::vector<CollisionPair> collisionPairs_;
  std::vector<CollisionPair> newCollisionPairs_;
  std::vector<ObjTag*> movedTags_;
  std::vector<ContactEvent> events_;
};

}  // namespace ql::bullet
