/*
 * Connects the game's colliders, bodies and queries to whichever physics back end is installed,
 * and hands the contacts a step finds back to components. Enabling a collider or Rigidbody
 * registers it with the back end. A Rigidbody then works through its proxy, and while it has none
 * it keeps velocities in pending fields and moves its transform directly. Contacts travel the
 * other way: DeliverContacts takes each event, shows it to side a and then side b, and calls the
 * matching hook on the receivers it gathered. With no back end, ray casts miss, forces are dropped
 * and one warning is logged.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/world.h"

namespace ql {

namespace {
// Not owned here, and null until InstallBackend is called, so each use tests it first.
PhysicsBackend* g_backend = nullptr;

// Said once per launch, so a build without a physics back end explains itself without
// flooding the log.
void WarnNoBackend(const char* what) {
  // One flag serves every caller: if a collider warns first, a later rigid body or ray cast stays
  // quiet.
  static bool warned = false;
  if (warned) return;
  warned = true;
  Log::Warning(Str("physics: no physics back end is installed; ", what, " does nothing"));
}
}  // namespace

void Physics::InstallBackend(PhysicsBackend* backend) { g_backend = backend; }
PhysicsBackend* Physics::backend() { return g_backend; }

// ---------------------------------------------------------------------------------------------
// Colliders

QL_REGISTER_COMPONENT(Collider) {
  t.Field("isTrigger", &Collider::isTrigger);
  t.Field("center", &Collider::center);
}

QL_REGISTER_COMPONENT(BoxCollider) {
  t.Base<Collider>();
  t.Field("size", &BoxCollider::size);
}

QL_REGISTER_COMPONENT(SphereCollider) {
  t.Base<Collider>();
  t.Field("radius", &SphereCollider::radius);
}

QL_REGISTER_COMPONENT(CapsuleCollider) {
  t.Base<Collider>();
  t.Field("radius", &CapsuleCollider::radius);
  t.Field("height", &CapsuleCollider::height);
  t.Field("direction", &CapsuleCollider::direction);
}

QL_REGISTER_COMPONENT(MeshCollider) {
  t.Base<Collider>();
  t.Field("vertices", &MeshCollider::vertices);
  t.Field("triangles", &MeshCollider::triangles);
  t.Field("convex", &MeshCollider::convex);
  t.Field("model", &MeshCollider::model);
  t.Field("node", &MeshCollider::node);
  t.Validate([](const Component& c) {
    const auto& m = static_cast<const MeshCollider&>(c);
    return models::CheckNodeNames(m.model.get(), m.node, {});
  });
}

Ref<Rigidbody> Collider::attachedRigidbody() const {
  // Once registered, the back end's record is the answer, even when it is empty (a static
  // collider). Before that, the search climbs from this object through its parents and takes the
  // first Rigidbody that is active and enabled, so the nearest one wins.
  if (registered_) return attached_;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (const auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return Ref<Rigidbody>(rb);
  return {};
}

GameObject& Collider::owningObject() const {
  Ref<Rigidbody> rb = attachedRigidbody();
  return rb ? rb->gameObject() : gameObject();
}

void Collider::OnEnable() {
  if (!g_backend) return WarnNoBackend("a collider");
  // Set before the call, so attachedRigidbody already answers from attached_ while AddCollider
  // runs. Without a back end it stays false, which makes OnDisable do nothing and leaves
  // attachedRigidbody searching the parents.
  registered_ = true;
  g_backend->AddCollider(*this);
}

void Collider::OnDisable() {
  if (!registered_) return;
  registered_ = false;
  if (g_backend) g_backend->RemoveCollider(*this);
  // Dropped so that a later enable does not start with the body of the previous registration.
  attached_ = nullptr;
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.size = size;
  return s;
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.radius = radius;
  return s;
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  // The shape borrows these arrays and copies nothing, so it must not outlive this collider or a
  // change to its vectors.
  s.vertices = &vertices;
  s.triangles = &triangles;
  if (model) {
    // An empty node name skips this test and goes straight to the model's triangles. A name that
    // is not found keeps the pointers set above, so the collider's own arrays are used.
    if (!node.empty() && model->FindNode(node) < 0) {
      // shape() may be called many times; remembering the model keeps the error from repeating
      // until a different model is set.
      if (warnedModel_ != model.get()) Log::Error(Str("MeshCollider on ", gameObject().path(), ": the model '", model->path, "' has no node '", node,
                     "'; its own triangles are used"));
      warnedModel_ = model.get();
    } else {
      const ModelTriangles& t = model->Triangles(node);
      s.vertices = &t.vertices;
      s.triangles = &t.triangles;
    }
  }
  s.convex = convex;
  return s;
}

void MeshCollider::BuildGrid(int columns, int rows, float cellSize, const std::vector<float>& heights) {
  vertices.clear();
  triangles.clear();
  // The old mesh is already cleared, so a rejected grid leaves an empty one. Writing the size test
  // as a negation also rejects NaN.
  if (columns < 1 || rows < 1 || !(cellSize > 0.0f)) {
    Log::Error(Str("MeshCollider on ", gameObject().path(), ": a grid needs at least one cell of a positive size"));
    return;
  }
  // Half the total width to the left of the origin: 4 columns of size 2 run from x = -4 to x = 4.
  const float x0 = -0.5f * static_cast<float>(columns) * cellSize;
  const float z0 = -0.5f * static_cast<float>(rows) * cellSize;
  size_t k = 0;
  // Both loops include the last index because corners outnumber cells by one each way: 2 columns
  // by 1 row make 3 x 2 = 6 vertices. k counts them in the same order as the heights.
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c, ++k)
      vertices.emplace_back(x0 + static_cast<float>(c) * cellSize, k < heights.size() ? heights[k] : 0.0f,
                            z0 + static_cast<float>(r) * cellSize);
  const int stride = columns + 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // The cell's corner with the lowest x and z; adding stride steps one row along z. With 2
      // columns the stride is 3, so row 1, column 0 gives i = 3 and the triangles 3, 6, 4 and 4,
      // 6, 7.
      int i = r * stride + c;
      // Wound so that the faces look up (+Y): rays from above see them.
      triangles.insert(triangles.end(), {i, i + stride, i + 1, i + 1, i + stride, i + stride + 1});
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Bodies

QL_REGISTER_COMPONENT(Rigidbody) {
  t.Field("mass", &Rigidbody::mass);
  t.Field("drag", &Rigidbody::drag);
  t.Field("angularDrag", &Rigidbody::angularDrag);
  t.Field("useGravity", &Rigidbody::useGravity);
  t.Field("isKinematic", &Rigidbody::isKinematic);
  t.Field("centerOfMass", &Rigidbody::centerOfMass);
  t.Field("freezeRotation", &Rigidbody::freezeRotation);
  // Registered by name, in the form that lists such as PathMover's eventCalls use.
  t.Method("SetKinematic", &Rigidbody::SetKinematic);
  t.Method("SetUseGravity", &Rigidbody::SetUseGravity);
  t.Method("Sleep", &Rigidbody::Sleep);
  t.Method("WakeUp", &Rigidbody::WakeUp);
}

void Rigidbody::OnEnable() {
  if (!g_backend) return WarnNoBackend("a rigid body");
  g_backend->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (g_backend && proxy_) {
    // Read while the body still exists: once it is removed, these values are what velocity()
    // reports and what a body created later starts with.
    pendingVelocity_ = proxy_->velocity();
    pendingAngular_ = proxy_->angularVelocity();
    g_backend->RemoveBody(*this);
  }
  proxy_ = nullptr;
}

glm::vec3 Rigidbody::velocity() const { return proxy_ ? proxy_->velocity() : pendingVelocity_; }

void Rigidbody::SetVelocity(const glm::vec3& v) {
  if (proxy_)
    proxy_->SetVelocity(v);
  else
    pendingVelocity_ = v;
}

glm::vec3 Rigidbody::angularVelocity() const { return proxy_ ? proxy_->angularVelocity() : pendingAngular_; }

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
  if (proxy_)
    proxy_->SetAngularVelocity(w);
  else
    pendingAngular_ = w;
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
  if (proxy_) return proxy_->pointVelocity(worldPoint);
  glm::vec3 com = transform().TransformPoint(centerOfMass);
  // Linear velocity plus spin cross the arm from the centre of mass. At rest but spinning at (0,
  // 2, 0), a point 3 units along x from the centre moves at (0, 0, -6).
  return pendingVelocity_ + glm::cross(pendingAngular_, worldPoint - com);
}

void Rigidbody::SetKinematic(bool on) {
  // The field is written first because ApplySettings re-reads the Rigidbody's fields. Without a
  // proxy the field alone holds the choice.
  isKinematic = on;
  if (proxy_) proxy_->ApplySettings();
}

void Rigidbody::SetUseGravity(bool on) {
  useGravity = on;
  if (proxy_) proxy_->ApplySettings();
}

void Rigidbody::SetMass(float kilograms) {
  // The negated test catches NaN as well as zero and negative masses.
  if (!(kilograms > 0.0f)) {
    Log::Warning(Str("Rigidbody on ", gameObject().path(), ": mass ", kilograms, " is not above 0; using 0.001"));
    kilograms = 0.001f;
  }
  mass = kilograms;
  if (proxy_) proxy_->ApplySettings();
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  // Without a proxy the force is lost, not stored, unlike a velocity set at such a time. The null
  // position means the centre of mass.
  if (proxy_) proxy_->AddForce(force, mode, nullptr);
}

void Rigidbody::AddRelativeForce(const glm::vec3& localForce, ForceMode mode) {
  // The proxy takes world axes, so the local vector is rotated first.
  AddForce(transform().TransformDirection(localForce), mode);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
  if (proxy_) proxy_->AddForce(force, mode, &worldPoint);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  if (proxy_) proxy_->AddTorque(torque, mode);
}

void Rigidbody::AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode) {
  AddTorque(transform().TransformDirection(localTorque), mode);
}

void Rigidbody::MovePosition(const glm::vec3& position) {
  // With a proxy the move waits for the next step; without one the transform changes at once.
  if (proxy_)
    proxy_->MoveTo(&position, nullptr);
  else
    transform().SetPosition(position);
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
  if (proxy_)
    proxy_->MoveTo(nullptr, &rotation);
  else
    transform().SetRotation(rotation);
}

void Rigidbody::Teleport(const glm::vec3& position, const glm::quat& rotation) {
  if (proxy_) {
    proxy_->Teleport(position, rotation);
    return;
  }
  transform().SetPosition(position);
  transform().SetRotation(rotation);
  // A body created later starts from these, so clearing them keeps the promise that a teleport
  // ends at rest.
  pendingVelocity_ = pendingAngular_ = glm::vec3(0.0f);
}

void Rigidbody::Sleep() {
  if (proxy_) proxy_->Sleep();
}

void Rigidbody::WakeUp() {
  if (proxy_) proxy_->WakeUp();
}

bool Rigidbody::IsSleeping() const { return proxy_ && proxy_->sleeping(); }

QL_REGISTER_COMPONENT(ConstantForce) {
  t.Field("force", &ConstantForce::force);
  t.Field("relativeForce", &ConstantForce::relativeForce);
  t.Field("torque", &ConstantForce::torque);
  t.Field("relativeTorque", &ConstantForce::relativeTorque);
}

void ConstantForce::FixedUpdate() {
  // Looked up on each step, so a body added or removed meanwhile is noticed. Vectors left at zero
  // make no call on the body.
  Ref<Rigidbody> rb = GetComponent<Rigidbody>();
  if (!rb) return;
  if (force != glm::vec3(0.0f)) rb->AddForce(force);
  if (relativeForce != glm::vec3(0.0f)) rb->AddRelativeForce(relativeForce);
  if (torque != glm::vec3(0.0f)) rb->AddTorque(torque);
  if (relativeTorque != glm::vec3(0.0f)) rb->AddRelativeTorque(relativeTorque);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                      QueryTriggers triggers, const Rigidbody* ignore) {
  // Cleared first, so an early false return does not leave the caller an older hit.
  hit = RaycastHit{};
  if (!g_backend) {
    WarnNoBackend("a ray cast");
    return false;
  }
  float len = glm::length(direction);
  // Rejects a direction too short to normalize, a distance of zero or less, and NaN in either.
  if (!(len > 1e-8f) || !(maxDistance > 0.0f)) return false;
  // Bullet wants a finite ray; nothing in a level is this far away.
  float dist = std::isfinite(maxDistance) ? maxDistance : 1.0e5f;
  // Dividing by the length makes maxDistance count in world units whatever the direction's length:
  // direction (0, -2, 0) with distance 5 reaches 5 units down, not 10.
  return g_backend->Raycast(origin, direction / len, dist, hit, triggers, ignore);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) {
  RaycastHit hit;
  return Raycast(origin, direction, maxDistance, hit);
}

// Callers get ordinary downward gravity even without a back end; SetGravity has no effect then.
glm::vec3 Physics::gravity() { return g_backend ? g_backend->gravity() : glm::vec3(0.0f, -9.81f, 0.0f); }

void Physics::SetGravity(const glm::vec3& g) {
  if (g_backend) g_backend->SetGravity(g);
}

void Physics::Teleport(GameObject& object, const glm::vec3& position, const glm::quat& rotation) {
  // A Rigidbody without a proxy has no simulated body to move, so the transform is set directly.
  if (Ref<Rigidbody> rb = object.GetComponent<Rigidbody>(); rb && rb->proxy()) {
    rb->Teleport(position, rotation);
    return;
  }
  object.transform().SetPosition(position);
  object.transform().SetRotation(rotation);
}

// ---------------------------------------------------------------------------------------------
// Contact delivery

namespace {

bool Taking(const Ref<Collider>& c) { return c && c->isActiveAndEnabled(); }

uint32_t HookOf(ContactKind kind) {
  switch (kind) {
    case ContactKind::TriggerEnter: return hook::OnTriggerEnter;
    case ContactKind::TriggerStay: return hook::OnTriggerStay;
    case ContactKind::TriggerExit: return hook::OnTriggerExit;
    case ContactKind::CollisionEnter: return hook::OnCollisionEnter;
  }
  return 0;
}

const char* HookName(ContactKind kind) {
  switch (kind) {
    case ContactKind::TriggerEnter: return "OnTriggerEnter";
    case ContactKind::TriggerStay: return "OnTriggerStay";
    case ContactKind::TriggerExit: return "OnTriggerExit";
    case ContactKind::CollisionEnter: return "OnCollisionEnter";
  }
  return "?";
}

// The receivers of one side: the components of the collider's object, then those of its
// body's object when that is another one. Taken as handles before any call is made.
void CollectReceivers(const Collider& side, uint32_t hookBit, std::vector<Ref<Component>>& out) {
  // The caller reuses one list for both sides of every event, so the last side's receivers must go
  // first.
  out.clear();
  auto take = [&](const GameObject& o) {
    for (const auto& c : o.components())
      if (c->GetType().Has(hookBit) && c->isActiveAndEnabled()) out.emplace_back(c.get());
  };
  take(side.gameObject());
  // When the body sits on the collider's own object, a second pass would call its components
  // twice.
  if (Ref<Rigidbody> rb = side.attachedRigidbody(); rb && &rb->gameObject() != &side.gameObject())
    take(rb->gameObject());
}

// Delivers one event as seen from one side: self's components are called and told about other.
void DeliverSide(const ContactEvent& e, bool sideA, std::vector<Ref<Component>>& receivers) {
  const Ref<Collider>& self = sideA ? e.a : e.b;
  const Ref<Collider>& other = sideA ? e.b : e.a;
  // Checked for each side, so a callback on side a that disables either collider also silences
  // side b.
  if (!Taking(self) || !Taking(other)) return;
  const uint32_t hookBit = HookOf(e.kind);
  CollectReceivers(*self, hookBit, receivers);
  Collision collision;
  if (e.kind == ContactKind::CollisionEnter) {
    collision.collider = other;
    collision.rigidbody = other->attachedRigidbody();
    collision.gameObject = Ref<GameObject>(&other->owningObject());
    collision.thisCollider = self;
    // Events are stored from a's view, so b gets the signs flipped: if a hits a resting b at (5,
    // 0, 0), a is told (5, 0, 0) and b (-5, 0, 0).
    collision.relativeVelocity = sideA ? e.relativeVelocity : -e.relativeVelocity;
    collision.point = e.point;
    collision.normal = sideA ? e.normal : -e.normal;
  }
  for (const Ref<Component>& r : receivers) {
    // An earlier call may have switched off either collider or this receiver.
    if (!Taking(self) || !Taking(other)) return;
    Component* c = r.get();
    // A destroyed or disabled receiver is skipped alone, while a collider that dropped out ends
    // the whole side.
    if (!c || !c->isActiveAndEnabled()) continue;
    Guarded(c, HookName(e.kind), [&] {
      switch (e.kind) {
        case ContactKind::TriggerEnter: c->OnTriggerEnter(*other.get()); break;
        case ContactKind::TriggerStay: c->OnTriggerStay(*other.get()); break;
        case ContactKind::TriggerExit: c->OnTriggerExit(*other.get()); break;
        case ContactKind::CollisionEnter: c->OnCollisionEnter(collision); break;
      }
    });
  }
}

}  // namespace

void DeliverContacts(const std::vector<ContactEvent>& events) {
  detail::Scratch<Ref<Component>> receivers;
  for (const ContactEvent& e : events) {
    DeliverSide(e, true, *receivers);
    DeliverSide(e, false, *receivers);
  }
}

void Physics::InjectTrigger(Collider& trigger, Collider& other, TriggerPhase phase) {
  ContactEvent e;
  e.kind = phase == TriggerPhase::Enter  ? ContactKind::TriggerEnter
           : phase == TriggerPhase::Stay ? ContactKind::TriggerStay
                                         : ContactKind::TriggerExit;
  // The trigger is side a, so its components hear first. isTrigger is not consulted here.
  e.a = Ref<Collider>(&trigger);
  e.b = Ref<Collider>(&other);
  DeliverContacts({e});
}

void Physics::InjectCollision(Collider& collider, Collider& other, const glm::vec3& relativeVelocity,
                              const glm::vec3& point, const glm::vec3& normal) {
  ContactEvent e;
  e.kind = ContactKind::CollisionEnter;
  // The velocity and normal are given from this collider's view; DeliverSide negates both for the
  // other.
  e.a = Ref<Collider>(&collider);
  e.b = Ref<Collider>(&other);
  e.relativeVelocity = relativeVelocity;
  e.point = point;
  e.normal = normal;
  DeliverContacts({e});
}

}  // namespace ql
