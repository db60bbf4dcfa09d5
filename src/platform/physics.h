#pragma once
// Rigid bodies, colliders, triggers and ray casts as the game sees them.
//
// Every fixed step the engine runs the components' FixedUpdate, then one physics step, then
// the contact callbacks of that step: OnTriggerEnter on the step two colliders first overlap,
// OnTriggerStay on every later step they still overlap, OnTriggerExit on the step they part,
// and OnCollisionEnter when two solid colliders first touch (a dynamic body on one side at
// least). Each callback goes to the enabled components of both objects (the collider's own
// object, and its body's object when that is a different one), and each is checked again just
// before it is made: a collider that a callback switched off or destroyed gets nothing more
// from that step, and a disabled component hears nothing.
//
// Rules that level design relies on:
// - a contact needs a body on at least one side (two static colliders never report anything);
//   kinematic bodies touch triggers like any other body;
// - disabling a collider (or its object) ends its contacts silently, with no exit; enabling it
//   again inside another collider gives a new enter on the next step;
// - colliders under an object with a Rigidbody move with that body; scale is taken from the
//   object when the collider is enabled.
// Changes to bodies and colliders made from callbacks are safe: the step is over by then.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/model.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

class Rigidbody;
class BodyProxy;
class PhysicsBackend;

// What a collider's shape is, in its object's local units (before the object's scale).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  glm::vec3 size{1.0f};   // box: full extents
  float radius = 0.5f;    // sphere, capsule
  float height = 2.0f;    // capsule: from end to end, caps included
  int direction = 1;      // capsule axis: 0 x, 1 y, 2 z
  const std::vector<glm::vec3>* vertices = nullptr;  // mesh
  const std::vector<int>* triangles = nullptr;       // mesh: three vertex indices per triangle
  bool convex = false;    // mesh: use the convex hull of the vertices
};

class Collider : public Component {
  QL_COMPONENT(Collider)
 public:
  // Scene data.
  bool isTrigger = false;
  glm::vec3 center{0.0f};  // offset of the shape in the object's local frame

  // The body this collider moves with: the nearest Rigidbody on its object or above it that is
  // taking part in physics; empty for a static collider.
  Ref<Rigidbody> attachedRigidbody() const;
  // The object contacts name for this collider: its body's object, else its own.
  GameObject& owningObject() const;

  virtual ColliderShape shape() const = 0;

  void OnEnable() override;
  void OnDisable() override;

  // Engine side: the back end records which body the collider joined.
  void SetAttachedRigidbody(Ref<Rigidbody> body) { attached_ = body; }

 protected:
  Collider() = default;

 private:
  Ref<Rigidbody> attached_;
  bool registered_ = false;
};

class BoxCollider : public Collider {
  QL_COMPONENT(BoxCollider)
 public:
  glm::vec3 size{1.0f};
  ColliderShape shape() const override;
};

class SphereCollider : public Collider {
  QL_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
  ColliderShape shape() const override;
};

class CapsuleCollider : public Collider {
  QL_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end
  int direction = 1;    // 0 x, 1 y, 2 z
  ColliderShape shape() const override;
};

// A triangle mesh (roads, ramps, terrain) given in the object's local frame. A mesh that is
// not convex can only be static or kinematic; on a dynamic body its convex hull is used.
class MeshCollider : public Collider {
  QL_COMPONENT(MeshCollider)
 public:
  std::vector<glm::vec3> vertices;
  std::vector<int> triangles;
  bool convex = false;
  // When set, the triangles come from this model (its `node` subtree, that node's origin at
  // this object's origin, as ModelRenderer places it) instead of `vertices` and `triangles`.
  std::shared_ptr<const Model> model;
  std::string node;
  ColliderShape shape() const override;

  // A flat grid of `columns` x `rows` cells of `cellSize`, centred on the origin, with the
  // heights given row by row ((columns + 1) * (rows + 1) values; missing ones are 0).
  void BuildGrid(int columns, int rows, float cellSize, const std::vector<float>& heights = {});

 private:
  mutable const Model* warnedModel_ = nullptr;  // a missing node is said once per model
};

enum class ForceMode {
  Force,           // newtons, over the step
  Acceleration,    // metres per second squared, whatever the mass
  Impulse,         // newton seconds, at once
  VelocityChange,  // metres per second, at once, whatever the mass
};

class Rigidbody : public Component {
  QL_COMPONENT(Rigidbody)
 public:
  // Scene data. Writing these fields directly takes effect at the next physics step; the
  // setters below act at once.
  float mass = 1.0f;
  float drag = 0.0f;          // linear damping per second
  float angularDrag = 0.05f;  // angular damping per second
  bool useGravity = true;
  bool isKinematic = false;   // moved by its transform (or MovePosition), pushes dynamic bodies
  glm::vec3 centerOfMass{0.0f};  // in the object's local frame
  bool freezeRotation = false;

  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const glm::vec3& w);
  // The world velocity of a point that moves with the body.
  glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

  // Switching kinematic on or off stops the body: it starts again from rest.
  void SetKinematic(bool on);
  void SetUseGravity(bool on);
  void SetMass(float kilograms);

  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode = ForceMode::Force);

  // Where the body goes at the next step; a kinematic body moves there smoothly, pushing what
  // is in its way.
  void MovePosition(const glm::vec3& position);
  void MoveRotation(const glm::quat& rotation);
  // Object and body to this place at once, at rest (velocities zeroed, forces dropped).
  void Teleport(const glm::vec3& position, const glm::quat& rotation);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;

  // Engine side.
  BodyProxy* proxy() const { return proxy_; }
  void SetProxy(BodyProxy* proxy) { proxy_ = proxy; }
  // What a body created later starts with.
  const glm::vec3& pendingVelocity() const { return pendingVelocity_; }
  const glm::vec3& pendingAngularVelocity() const { return pendingAngular_; }

 private:
  BodyProxy* proxy_ = nullptr;
  glm::vec3 pendingVelocity_{0.0f};
  glm::vec3 pendingAngular_{0.0f};
};

// Pushes the body on its object every physics step while enabled.
class ConstantForce : public Component {
  QL_COMPONENT(ConstantForce)
 public:
  glm::vec3 force{0.0f};           // world axes, newtons
  glm::vec3 relativeForce{0.0f};   // the body's own axes
  glm::vec3 torque{0.0f};
  glm::vec3 relativeTorque{0.0f};
  void FixedUpdate() override;
};

// What OnCollisionEnter is told, from the receiving object's point of view.
struct Collision {
  Ref<Collider> collider;       // the other object's collider
  Ref<Rigidbody> rigidbody;     // the other's body, if it has one
  Ref<GameObject> gameObject;   // the other's body object, else its collider's object
  Ref<Collider> thisCollider;   // the receiving side's collider
  glm::vec3 relativeVelocity{0.0f};  // this side's velocity minus the other's, just before impact
  glm::vec3 point{0.0f};             // world contact point
  glm::vec3 normal{0.0f};            // from the other object toward this one
};

enum class QueryTriggers { Ignore, Collide };

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;
  Ref<GameObject> gameObject;  // the collider's object
};

enum class TriggerPhase { Enter, Stay, Exit };

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The first solid collider along the ray, triggers ignored unless asked for. A ray that
  // starts inside a collider does not see that collider, nor the back faces of meshes.
  // `ignore`: a body whose colliders the ray passes through (a vehicle looking for the ground).
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                      QueryTriggers triggers = QueryTriggers::Ignore, const Rigidbody* ignore = nullptr);
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = kInfinity);

  static glm::vec3 gravity();
  static void SetGravity(const glm::vec3& g);

  // Moves an object to a place at rest: its body (if it has one) with it, velocities zeroed.
  static void Teleport(GameObject& object, const glm::vec3& position, const glm::quat& rotation);

  // For tests: delivers a contact at once, exactly as a physics step would, without one.
  static void InjectTrigger(Collider& trigger, Collider& other, TriggerPhase phase = TriggerPhase::Enter);
  // `relativeVelocity` is `collider`'s velocity relative to `other`'s.
  static void InjectCollision(Collider& collider, Collider& other, const glm::vec3& relativeVelocity,
                              const glm::vec3& point = glm::vec3(0.0f), const glm::vec3& normal = glm::vec3(0, 1, 0));

  // Engine side: the back end installs itself when the program starts.
  static void InstallBackend(PhysicsBackend* backend);
  static PhysicsBackend* backend();
};

// ---- Engine side -------------------------------------------------------------------------------

enum class ContactKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

// One contact found by a step. For collisions, `relativeVelocity` is a's velocity minus b's and
// `normal` points from b toward a.
struct ContactEvent {
  ContactKind kind = ContactKind::TriggerEnter;
  Ref<Collider> a;
  Ref<Collider> b;
  glm::vec3 relativeVelocity{0.0f};
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// Calls the contact hooks on both sides of each event, in order, re-checking that both
// colliders and each receiving component are still live and enabled before every call.
void DeliverContacts(const std::vector<ContactEvent>& events);

// A body in the back end's world, as a Rigidbody reaches it.
class BodyProxy {
 public:
  virtual glm::vec3 velocity() const = 0;
  virtual void SetVelocity(const glm::vec3& v) = 0;
  virtual glm::vec3 angularVelocity() const = 0;
  virtual void SetAngularVelocity(const glm::vec3& w) = 0;
  virtual glm::vec3 pointVelocity(const glm::vec3& worldPoint) const = 0;
  // `at` null: at the centre of mass.
  virtual void AddForce(const glm::vec3& force, ForceMode mode, const glm::vec3* at) = 0;
  virtual void AddTorque(const glm::vec3& torque, ForceMode mode) = 0;
  virtual void MoveTo(const glm::vec3* position, const glm::quat* rotation) = 0;
  virtual void Teleport(const glm::vec3& position, const glm::quat& rotation) = 0;
  // Re-reads the Rigidbody's fields (mass, drag, gravity, kinematic) now.
  virtual void ApplySettings() = 0;
  virtual void Sleep() = 0;
  virtual void WakeUp() = 0;
  virtual bool sleeping() const = 0;

 protected:
  ~BodyProxy() = default;
};

// One wheel of a ray-cast vehicle, in the chassis object's local frame.
struct WheelSetup {
  glm::vec3 connection{0.0f};  // top of the suspension travel
  float radius = 0.3f;
  float restLength = 0.25f;    // suspension length at rest
  float maxTravel = 0.2f;      // how far the suspension may compress from rest
  float stiffness = 30.0f;     // spring rate per unit of chassis mass
  float dampingCompression = 2.0f;
  float dampingRelaxation = 3.0f;
  float frictionSlip = 1.6f;   // grip: the most friction per unit of load
  float rollInfluence = 0.15f; // 0 applies side forces at the centre of mass, 1 at the ground
  float maxSuspensionForce = 20000.0f;
  bool front = false;
};

struct WheelState {
  bool grounded = false;
  glm::vec3 center{0.0f};       // world position of the wheel's centre
  glm::quat rotation{1, 0, 0, 0};  // world rotation, steering and spin included
  glm::vec3 contactPoint{0.0f};
  glm::vec3 contactNormal{0, 1, 0};
  float suspensionLength = 0.0f;
  float spinAngle = 0.0f;       // radians turned so far
  float skid = 1.0f;            // 1 full grip, toward 0 sliding
};

class VehicleProxy {
 public:
  virtual ~VehicleProxy() = default;
  virtual int wheelCount() const = 0;
  // Drive force (newtons, + forward), brake force (newtons) and steering angle (radians, + right).
  virtual void SetWheelInput(int wheel, float engineForce, float brakeForce, float steerRadians) = 0;
  virtual WheelState wheel(int wheel) const = 0;
  virtual void ResetSuspension() = 0;
};

class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  virtual void AddCollider(Collider& collider) = 0;
  virtual void RemoveCollider(Collider& collider) = 0;
  virtual void AddBody(Rigidbody& body) = 0;
  virtual void RemoveBody(Rigidbody& body) = 0;
  virtual std::unique_ptr<VehicleProxy> CreateVehicle(Rigidbody& chassis, const std::vector<WheelSetup>& wheels) = 0;
  // `direction` is normalized and `maxDistance` finite.
  virtual bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                       QueryTriggers triggers, const Rigidbody* ignore) = 0;
  virtual glm::vec3 gravity() const = 0;
  virtual void SetGravity(const glm::vec3& g) = 0;
  // One physics step of `dt` seconds: transforms in, simulation, transforms out, contacts
  // found and delivered. The engine's fixed step calls it with Time::fixedDeltaTime().
  virtual void Step(float dt) = 0;
};

}  // namespace ql
