/*
 * Runs the game's rigid bodies, colliders, ray casts and vehicles on a Bullet world and reports
 * contacts back. A solid collider under a body becomes a child of that body's compound shape;
 * triggers and colliders without a body get a collision object of their own. Step rebuilds changed
 * colliders, carries game moves in through SyncIn, advances Bullet once, writes poses back through
 * SyncOut, then compares this step's contact pairs with the last step's to produce events. The
 * movedStep stamps tie these parts together: changes made between steps are stamped step_ + 1, so
 * the next step treats them as moved.
 */
#include "backends/bullet/bullet_physics.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

#include "backends/bullet/bullet_vehicle.h"
#include "platform/log.h"
#include "platform/time.h"

namespace ql::bullet {

// ---------------------------------------------------------------------------------------------
// Pose watching

bool PoseWatch::Changed(const GameObject& object, const GameObject* stop) const {
  // Walks from the object up to, but not including, stop and compares each level's local pose with
  // the captured one. The object pointers are compared too, so hanging the object under another
  // parent counts as a change even if the numbers are equal.
  size_t i = 0;
  for (const GameObject* g = &object; g && g != stop; g = g->parent(), ++i) {
    if (i >= chain_.size()) return true;
    const Level& l = chain_[i];
    const Transform& t = g->transform();
    if (l.object != g || l.position != t.localPosition() || l.rotation != t.localRotation() ||
        l.scale != t.localScale())
      return true;
  }
  // Catches a chain that became shorter: three levels captured but two walked gives 2 != 3, which
  // is a change.
  return i != chain_.size();
}

// Capture and Changed must be given the same stop. With different ones the chains differ in
// length, and the object would seem to move in every step.
void PoseWatch::Capture(const GameObject& object, const GameObject* stop) {
  chain_.clear();
  for (const GameObject* g = &object; g && g != stop; g = g->parent()) {
    const Transform& t = g->transform();
    chain_.push_back({g, t.localPosition(), t.localRotation(), t.localScale()});
  }
}

// ---------------------------------------------------------------------------------------------
// Bodies as the game reaches them

namespace {
// Objects created here carry a pointer to their record's ObjTag as Bullet user data, which is the
// way back from a Bullet result to a body or collider.
ObjTag* TagOf(const btCollisionObject* o) { return o ? static_cast<ObjTag*>(o->getUserPointer()) : nullptr; }

// Tells whose movedStep speaks for a collider. A solid collider under a body has no collision
// object and moves with the body, so the body's tag answers; a trigger has its own object and tag
// even under a body.
ObjTag& CollisionTagOf(ColRec& c) { return (c.body && !c.trigger) ? c.body->tag : c.tag; }

// The order of the arguments does not matter: serials 7 and 3 give the same key as 3 and 7, with 3
// in the upper half and 7 in the lower. Sorting by key therefore sorts by the earlier collider's
// serial first, then by the later one's.
uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// Bullet's damping is the fraction of velocity lost per second, applied as (1 - d)^dt; the
// scene's drag is a rate, so e^(-drag * dt) is the same loss whatever the step.
btScalar DampingOf(float rate) { return static_cast<btScalar>(1.0 - std::exp(-std::max(0.0f, rate))); }
}  // namespace

// Bullet places a body's origin at its centre of mass, so the frame takes the object's rotation
// but the world position of com. Collider offsets are measured from this frame, not from the
// object's origin.
btTransform BodyRec::Frame() const {
  const Transform& t = rb->transform();
  return btTransform(ToBt(t.rotation()), ToBt(t.TransformPoint(com)));
}

glm::vec3 BodyRec::velocity() const { return ToGlm(body->getLinearVelocity()); }

// Setting a velocity does not wake a sleeping Bullet body, hence the activate call; without it the
// body would stay where it is.
void BodyRec::SetVelocity(const glm::vec3& v) {
  if (kinematic) return;  // a kinematic body's velocity comes from its moves
  body->setLinearVelocity(ToBt(v));
  body->activate(true);
}

glm::vec3 BodyRec::angularVelocity() const { return ToGlm(body->getAngularVelocity()); }

void BodyRec::SetAngularVelocity(const glm::vec3& w) {
  if (kinematic) return;
  body->setAngularVelocity(ToBt(w));
  body->activate(true);
}

// Bullet expects the point as an offset from the centre of mass in world axes and returns linear
// velocity plus spin cross offset. A body that only spins at 2 rad/s about y has the velocity (0,
// 0, -6) at an offset of (3, 0, 0).
glm::vec3 BodyRec::pointVelocity(const glm::vec3& worldPoint) const {
  return ToGlm(body->getVelocityInLocalPoint(ToBt(worldPoint) - body->getCenterOfMassPosition()));
}

// Acceleration and VelocityChange are multiplied by the mass so that it cancels out: a
// VelocityChange of 2 on a mass of 1200 becomes an impulse of 2400, which adds 2 to the speed.
// With no point given the offset is zero, so the push goes through the centre of mass and causes
// no spin.
void BodyRec::AddForce(const glm::vec3& force, ForceMode mode, const glm::vec3* at) {
  if (kinematic) return;
  btVector3 f = ToBt(force);
  btVector3 rel = at ? ToBt(*at) - body->getCenterOfMassPosition() : btVector3(0, 0, 0);
  const btScalar m = std::max(mass, 1e-3f);
  switch (mode) {
    case ForceMode::Force: body->applyForce(f, rel); break;
    case ForceMode::Acceleration: body->applyForce(f * m, rel); break;
    case ForceMode::Impulse: body->applyImpulse(f, rel); break;
    case ForceMode::VelocityChange: body->applyImpulse(f * m, rel); break;
  }
  body->activate(true);
}

void BodyRec::AddTorque(const glm::vec3& torque, ForceMode mode) {
  if (kinematic || freezeRotation) return;
  btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: body->applyTorque(t); break;
    case ForceMode::Impulse: body->applyTorqueImpulse(t); break;
    case ForceMode::Acceleration: {
      // The wanted angular acceleration has to become a torque, which needs the inertia tensor;
      // Bullet stores its inverse, so that is inverted back. A zero determinant means some axis
      // cannot turn, and then no torque is added.
      btMatrix3x3 inv = body->getInvInertiaTensorWorld();
      if (inv.determinant() != 0) body->applyTorque(inv.inverse() * t);
      break;
    }
    case ForceMode::VelocityChange: body->setAngularVelocity(body->getAngularVelocity() + t); break;
  }
  body->activate(true);
}

// Only notes the target. The next SyncIn writes it to the transform and clears the flags, so of
// several calls before a step the last one counts. Position and rotation are kept apart, and
// either may be null to leave it alone.
void BodyRec::MoveTo(const glm::vec3* position, const glm::quat* rotation) {
  if (position) {
    hasMovePosition = true;
    movePosition = *position;
  }
  if (rotation) {
    hasMoveRotation = true;
    moveRotation = glm::normalize(*rotation);
  }
}

void BodyRec::Teleport(const glm::vec3& position, const glm::quat& rotation) {
  physics->TeleportBody(*this, position, rotation);
}

void BodyRec::ApplySettings() { physics->ApplyBodySettings(*this); }

// The velocities are cleared first, so that a body woken later starts from rest instead of
// resuming its old motion.
void BodyRec::Sleep() {
  if (kinematic || neverSleep) return;
  body->setLinearVelocity(btVector3(0, 0, 0));
  body->setAngularVelocity(btVector3(0, 0, 0));
  body->setActivationState(ISLAND_SLEEPING);
}

void BodyRec::WakeUp() { body->activate(true); }

bool BodyRec::sleeping() const { return body->getActivationState() == ISLAND_SLEEPING; }

// ---------------------------------------------------------------------------------------------
// The world

BulletPhysics::BulletPhysics() {
  CreateWorld();
  // The per-step lists swap and refill every step; room for a busy level up front means a
  // steady step never grows them.
  constexpr size_t kRoom = 256;
  triggerPairs_.reserve(kRoom);
  newTriggerPairs_.reserve(kRoom);
  scratchCandidates_.reserve(kRoom);
  scratchPairs_.reserve(kRoom);
  movedTags_.reserve(kRoom);
  events_.reserve(kRoom);
}

BulletPhysics::~BulletPhysics() { DestroyWorld(); }

void BulletPhysics::CreateWorld() {
  // The world keeps plain pointers to the four parts made before it, and the dispatcher keeps one
  // to the configuration. DestroyWorld therefore releases them in the opposite order.
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  // Static objects and triggers are kept asleep and have their bounds updated when they move,
  // so a step does not touch the hundreds of them that stand still.
  world_->setForceUpdateAllAabbs(false);
  world_->setGravity(ToBt(gravity_));
}

// Vehicles let go of their bodies first, then the game's components are told to forget their
// records, and only after that are the records freed. A component may already be gone, hence the
// checks on ref.get(). The vehicles_ list is kept, because its vehicles belong to whoever called
// CreateVehicle.
void BulletPhysics::DestroyWorld() {
  for (BulletVehicle* v : vehicles_) v->Unbind();
  for (auto& b : bodies_) {
    if (b->body->isInWorld()) world_->removeRigidBody(b->body.get());
    if (Rigidbody* rb = b->ref.get()) rb->SetProxy(nullptr);
  }
  for (auto& c : colliders_) {
    // A solid collider under a body has no object of its own; its shape left the world with the
    // body in the loop above.
    if (c->object && c->object->getBroadphaseHandle()) world_->removeCollisionObject(c->object.get());
    if (Collider* col = c->ref.get()) col->SetAttachedRigidbody(nullptr);
  }
  triggerPairs_.clear();
  newTriggerPairs_.clear();
  collisionPairs_.clear();
  newCollisionPairs_.clear();
  ownObjects_.clear();
  colliderIndex_.clear();
  bodies_.clear();
  colliders_.clear();
  world_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_.reset();
}

void BulletPhysics::Reset() {
  // A new launch starts a new world: same inputs, same positions, bit for bit.
  DestroyWorld();
  // Gravity goes back to the default before CreateWorld hands it to the new world, so a value set
  // by the previous launch does not carry over. Serials restart at 1 because the order of events
  // depends on them.
  gravity_ = glm::vec3(0.0f, -9.81f, 0.0f);
  nextSerial_ = 1;
  step_ = 0;
  CreateWorld();
}

// Bullet passes a new world gravity on to active bodies only. The loop gives it to sleeping ones
// as well and wakes them, otherwise a body at rest would keep the old pull.
void BulletPhysics::SetGravity(const glm::vec3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  for (auto& b : bodies_) {
    if (b->gravity && !b->kinematic) {
      b->body->setGravity(ToBt(g));
      b->body->activate(true);
    }
  }
}

void BulletPhysics::FixedStep() { Step(Time::fixedDeltaTime()); }

BodyRec* BulletPhysics::BodyOf(const Rigidbody& rb) const { return static_cast<BodyRec*>(rb.proxy()); }

// ---------------------------------------------------------------------------------------------
// Colliders

BodyRec* BulletPhysics::NearestBody(const GameObject& object) const {
  // The search starts at the object itself, so a Rigidbody beside the collider wins over one on a
  // parent. Only bodies that already have a proxy count: a collider registered before its body
  // starts out static, and AddBody takes it over later.
  for (const GameObject* o = &object; o; o = o->parent())
    for (const auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->alive() && rb->proxy()) return BodyOf(*rb);
  return nullptr;
}

btTransform BulletPhysics::ColliderFrame(const ColRec& rec) const {
  const Transform& t = rec.collider->transform();
  return btTransform(ToBt(t.rotation()), ToBt(t.TransformPoint(rec.collider->center)));
}

// Notes the settings it builds from before any early return, since RefreshColliders compares
// against them to decide on a rebuild. The collider must already be detached, because its old
// shape and mesh are released here. The result depends on rec.body, which makes a hull out of a
// mesh.
void BulletPhysics::BuildShape(ColRec& rec) {
  const Collider& c = *rec.collider;
  const ColliderShape s = c.shape();
  rec.seenShape = s;
  rec.seenVertices = s.vertices ? s.vertices->size() : 0;
  rec.seenTriangles = s.triangles ? s.triangles->size() : 0;
  rec.seenTrigger = c.isTrigger;
  rec.seenCenter = c.center;
  const glm::vec3 scale = glm::abs(c.transform().lossyScale());
  const float maxScale = std::max({scale.x, scale.y, scale.z});
  auto where = [&] { return Str(c.GetType().name, " on ", c.gameObject().path()); };
  rec.shape.reset();
  rec.innerShape.reset();
  rec.mesh.reset();
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      // Bullet wants half extents: size (2, 1, 4) at scale (1, 2, 1) gives (1, 1, 2). The lower
      // bound keeps a flat or zero size from making a box without thickness. The margin below is
      // 0.04 for this box, but 0.02 when the thinnest half extent is 0.1.
      glm::vec3 half = glm::max(glm::abs(s.size) * scale * 0.5f, glm::vec3(1e-3f));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin sits inside the box; keep it small for thin boxes so corners stay sharp.
      box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
      rec.shape = std::move(box);
      return;
    }
    case ColliderShape::Kind::Sphere:
      // A sphere cannot be stretched, so the largest axis scale applies: radius 0.5 at scale (1,
      // 3, 2) becomes 1.5.
      rec.shape = std::make_unique<btSphereShape>(std::max(1e-3f, std::abs(s.radius) * maxScale));
      return;
    case ColliderShape::Kind::Capsule: {
      int axis = s.direction;
      if (axis < 0 || axis > 2) {
        Log::Warning(Str(where(), ": direction ", axis, " is not 0, 1 or 2; using 1 (y)"));
        axis = 1;
      }
      // The given height includes the round ends, while Bullet takes only the straight part
      // between them. At scale 1, height 2 and radius 0.5 leave 2 - 2 * 0.5 = 1. A height shorter
      // than the two ends leaves 0, which is a sphere. The radius follows the larger scale of the
      // two side axes.
      float axisScale = scale[axis];
      float sideScale = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float r = std::max(1e-3f, std::abs(s.radius) * sideScale);
      float h = std::max(0.0f, std::abs(s.height) * axisScale - 2.0f * r);
      if (axis == 0)
        rec.shape = std::make_unique<btCapsuleShapeX>(r, h);
      else if (axis == 2)
        rec.shape = std::make_unique<btCapsuleShapeZ>(r, h);
      else
        rec.shape = std::make_unique<btCapsuleShape>(r, h);
      return;
    }
    case ColliderShape::Kind::Mesh: break;
  }
  // A mesh collider must supply both arrays from here on, even if they are empty; only the counts
  // noted above allow for null.
  const std::vector<glm::vec3>& verts = *s.vertices;
  const std::vector<int>& tris = *s.triangles;
  // The scale is baked into the vertices, so the Bullet shape itself needs none.
  rec.meshVertices.clear();
  for (const glm::vec3& v : verts) {
    rec.meshVertices.push_back(v.x * scale.x);
    rec.meshVertices.push_back(v.y * scale.y);
    rec.meshVertices.push_back(v.z * scale.z);
  }
  rec.meshIndices.clear();
  size_t dropped = 0;
  // Takes whole triangles only: 8 indexes give the triangles at 0 and 3 and leave 2 over. A
  // triangle with one bad index is dropped entirely, as Bullet would otherwise read outside the
  // vertex array.
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    bool ok = true;
    for (size_t k = 0; k < 3; ++k) ok = ok && tris[i + k] >= 0 && static_cast<size_t>(tris[i + k]) < verts.size();
    if (!ok) {
      ++dropped;
      continue;
    }
    rec.meshIndices.insert(rec.meshIndices.end(), {tris[i], tris[i + 1], tris[i + 2]});
  }
  if (dropped || tris.size() % 3)
    Log::Warning(Str(where(), ": ", dropped, " triangle(s) name vertices that do not exist and ",
                     tris.size() % 3, " index(es) are left over; those are ignored"));
  // A body can only carry a convex shape; so can a mesh that asks to be one.
  bool hull = s.convex || rec.body != nullptr;
  // Only a triangle mesh needs indexes; a hull is built from the vertices alone. The tiny box
  // keeps rec.shape non-null, which the code that makes objects and compounds depends on.
  if (!hull && rec.meshIndices.empty()) {
    Log::Error(Str(where(), ": the mesh has no triangles; it collides as a tiny box"));
    rec.shape = std::make_unique<btBoxShape>(btVector3(1e-3f, 1e-3f, 1e-3f));
    return;
  }
  if (hull) {
    // A kinematic body's mesh becomes a hull too, but without this warning.
    if (!s.convex && rec.body && !rec.body->kinematic)
      Log::Warning(Str(where(), ": a mesh on a moving body must be convex; its convex hull is used"));
    if (verts.empty()) {
      Log::Error(Str(where(), ": the mesh has no vertices; it collides as a tiny box"));
      rec.shape = std::make_unique<btBoxShape>(btVector3(1e-3f, 1e-3f, 1e-3f));
      return;
    }
    auto shape = std::make_unique<btConvexHullShape>(rec.meshVertices.data(), static_cast<int>(verts.size()),
                                                     static_cast<int>(3 * sizeof(btScalar)));
    // The hull shape holds its own copy of the points, so it can discard the ones it does not
    // need; the bounds are computed again afterwards.
    shape->optimizeConvexHull();
    shape->recalcLocalAabb();
    rec.shape = std::move(shape);
    return;
  }
  // Bullet reads meshVertices and meshIndices in place instead of copying them. They live in the
  // record for that reason and must not change while this shape exists.
  rec.mesh = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(rec.meshIndices.size() / 3), rec.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(verts.size()), rec.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
  rec.shape = std::make_unique<btBvhTriangleMeshShape>(rec.mesh.get(), true);
}

void BulletPhysics::CreateOwnObject(ColRec& rec) {
  rec.object = std::make_unique<btCollisionObject>();
  rec.object->setCollisionShape(rec.shape.get());
  // Under a body the pose comes from the body's Bullet transform and the stored offset, so offset
  // must be set before this call.
  rec.object->setWorldTransform(rec.body ? rec.body->body->getWorldTransform() * rec.offset : ColliderFrame(rec));
  rec.tag.kind = rec.trigger ? ObjTag::Trigger : ObjTag::Static;
  rec.tag.col = &rec;
  rec.object->setUserPointer(&rec.tag);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rec.object->setCollisionFlags(flags);
  // With an empty mask a trigger forms no pairs in the simulation; FindTriggerOverlaps looks for
  // its overlaps separately. Static colliders pair with dynamic bodies only, since two things that
  // stand still need no contact.
  if (rec.trigger)
    world_->addCollisionObject(rec.object.get(), kTriggerGroup, 0);
  else
    world_->addCollisionObject(rec.object.get(), kStaticGroup, kDynamicGroup);
  rec.object->setActivationState(ISLAND_SLEEPING);
}

// The body is recorded first because BuildShape and CreateOwnObject both read it. A solid collider
// is only added to the body's children here: the caller must run RebuildBody before it becomes
// part of the compound and the mass.
void BulletPhysics::AttachCollider(ColRec& rec, BodyRec* body) {
  rec.body = body;
  rec.collider->SetAttachedRigidbody(body ? body->ref : nullptr);
  BuildShape(rec);  // a mesh under a body becomes its hull
  if (body) {
    // The offset is the collider's pose as seen from the body's frame. The watch stops below the
    // body's object, so moving the whole body does not count as moving the collider within it.
    rec.offset = body->Frame().inverse() * ColliderFrame(rec);
    rec.watch.Capture(rec.collider->gameObject(), &body->rb->gameObject());
    if (rec.trigger) {
      body->triggers.push_back(&rec);
      CreateOwnObject(rec);
    } else {
      body->children.push_back(&rec);
    }
  } else {
    rec.watch.Capture(rec.collider->gameObject(), nullptr);
    CreateOwnObject(rec);
    ownObjects_.push_back(&rec);
  }
  // Step raises the counter before it looks at the stamps, so step_ + 1 marks the collider as
  // moved in the next step and gets it tested there.
  rec.movedStep = step_ + 1;
}

// The body's compound still refers to the shape after this, until RebuildBody runs or the body
// itself is removed.
void BulletPhysics::DetachCollider(ColRec& rec) {
  if (rec.object) {
    world_->removeCollisionObject(rec.object.get());
    rec.object.reset();
  }
  if (BodyRec* b = rec.body) {
    std::erase(b->children, &rec);
    std::erase(b->triggers, &rec);
  } else {
    std::erase(ownObjects_, &rec);
  }
  rec.body = nullptr;
  rec.childIndex = -1;
}

void BulletPhysics::AddCollider(Collider& collider) {
  // Registering the same collider twice has no effect, so it keeps its serial and its place in the
  // event order.
  if (colliderIndex_.count(&collider)) return;
  auto rec = std::make_unique<ColRec>();
  rec->ref = Ref<Collider>(&collider);
  rec->collider = &collider;
  rec->serial = nextSerial_++;
  rec->tag.order = rec->serial;
  rec->trigger = collider.isTrigger;
  ColRec* raw = rec.get();
  colliders_.push_back(std::move(rec));
  colliderIndex_[&collider] = raw;
  BodyRec* body = NearestBody(collider.gameObject());
  AttachCollider(*raw, body);
  // A trigger is not part of the compound and adds no mass, so the body can stay as it is.
  if (body && !raw->trigger) RebuildBody(*body);
}

void BulletPhysics::RemoveCollider(Collider& collider) {
  auto it = colliderIndex_.find(&collider);
  if (it == colliderIndex_.end()) return;
  ColRec* rec = it->second;
  // The record is freed last: the contact lists hold plain pointers to it, and the body's compound
  // refers to its shape until RebuildBody has emptied it.
  PurgeContacts(rec);
  BodyRec* body = rec->body;
  bool solid = !rec->trigger;
  DetachCollider(*rec);
  if (body && solid) RebuildBody(*body);
  colliderIndex_.erase(it);
  std::erase_if(colliders_, [rec](const std::unique_ptr<ColRec>& p) { return p.get() == rec; });
}

// Compares each collider's current settings with those its shape was built from. With freshOnly it
// looks just at colliders stamped for the coming step, which lets Raycast pick up settings changed
// after a collider was added without checking the whole level.
void BulletPhysics::RefreshColliders(bool freshOnly) {
  std::vector<ColRec*> changed;
  for (auto& owned : colliders_) {
    ColRec& r = *owned;
    if (freshOnly && r.movedStep <= step_) continue;
    const Collider& c = *r.collider;
    const ColliderShape s = c.shape();
    const ColliderShape& o = r.seenShape;
    // For meshes the vectors' addresses and lengths are compared, not their contents, so the check
    // stays cheap however large the mesh is.
    bool same = c.isTrigger == r.seenTrigger && c.center == r.seenCenter && s.kind == o.kind && s.size == o.size &&
                s.radius == o.radius && s.height == o.height && s.direction == o.direction && s.convex == o.convex &&
                s.vertices == o.vertices && s.triangles == o.triangles && (s.vertices ? s.vertices->size() : 0) == r.seenVertices &&
                (s.triangles ? s.triangles->size() : 0) == r.seenTriangles;
    if (!same) changed.push_back(&r);
  }
  // Rebuilt in place: the collider keeps its place in every ordering, its contacts start over.
  for (ColRec* r : changed) {
    PurgeContacts(r);
    BodyRec* before = r->body;
    // Saved before the flag is overwritten, because it decides whether the old body has to give up
    // a child shape.
    const bool wasSolid = !r->trigger;
    DetachCollider(*r);
    r->trigger = r->collider->isTrigger;
    BodyRec* after = NearestBody(r->collider->gameObject());
    AttachCollider(*r, after);
    if (before && wasSolid) RebuildBody(*before);
    // Avoids rebuilding the same body twice. A solid collider that stays solid under its body is
    // covered by the line above; a trigger turned solid under the same body was not in the
    // compound before, so it is handled here.
    if (after && !r->trigger && !(after == before && wasSolid)) RebuildBody(*after);
  }
}

void BulletPhysics::PurgeContacts(const ColRec* rec) {
  // A collider that leaves ends its contacts without an exit.
  auto involves = [rec](const auto& p) { return p.a == rec || p.b == rec; };
  // Both lists stay sorted by key after the removal, which the walks in FindCollisions and
  // FindTriggerOverlaps rely on. A rebuilt collider that still touches is reported as an enter
  // again.
  std::erase_if(triggerPairs_, involves);
  std::erase_if(collisionPairs_, involves);
}

// ---------------------------------------------------------------------------------------------
// Bodies

void BulletPhysics::UpdateMassProps(BodyRec& rec) {
  btRigidBody& b = *rec.body;
  // Bullet treats mass 0 as immovable, which is what a kinematic body needs.
  btScalar m = rec.kinematic ? 0.0f : std::max(rec.mass, 1e-3f);
  btVector3 inertia(0, 0, 0);
  // An inertia left at zero gives a zero inverse inertia in Bullet, so torques cannot turn a body
  // with frozen rotation.
  if (m > 0 && !rec.freezeRotation) {
    if (rec.compound->getNumChildShapes() > 0)
      rec.compound->calculateLocalInertia(m, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * m);  // a body with no collider: a small ball
  }
  b.setMassProps(m, inertia);
  b.updateInertiaTensor();
  b.setAngularFactor(rec.freezeRotation ? 0.0f : 1.0f);
  b.setDamping(DampingOf(rec.drag), DampingOf(rec.angularDrag));
  // setMassProps marks a body of mass 0 as static. Both flags are cleared here and kinematic is
  // set again if needed, so that Bullet treats a moving platform as kinematic, not static, and a
  // released body as dynamic.
  int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (rec.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.setCollisionFlags(flags);
}

void BulletPhysics::AddBodyToWorld(BodyRec& rec) {
  btRigidBody& b = *rec.body;
  if (rec.kinematic)
    world_->addRigidBody(&b, kKinematicGroup, kDynamicGroup);
  else
    world_->addRigidBody(&b, kDynamicGroup, kSolidGroups);
  // Comes after addRigidBody on purpose: adding a body can give it the world's gravity, which the
  // else branch then takes away from bodies that want none.
  if (rec.gravity && !rec.kinematic) {
    b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(ToBt(gravity_));
  } else {
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(btVector3(0, 0, 0));
  }
  // The state is forced because the plain setter refuses to leave DISABLE_DEACTIVATION. Without
  // that, a kinematic body that is released could not go to sleep later.
  if (rec.kinematic || rec.neverSleep) {
    b.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    b.forceActivationState(ACTIVE_TAG);
    b.setDeactivationTime(0);
  }
}

// The body is out of the world while its shape and mass change, and adding it again gives it fresh
// bounds and filter groups. Children go in by their order in the list, so a compound index equals
// the index in children; ColliderOfTag relies on that to find the collider that was hit.
void BulletPhysics::RebuildBody(BodyRec& rec) {
  btRigidBody& b = *rec.body;
  if (b.isInWorld()) world_->removeRigidBody(&b);
  while (rec.compound->getNumChildShapes() > 0) rec.compound->removeChildShapeByIndex(rec.compound->getNumChildShapes() - 1);
  for (size_t i = 0; i < rec.children.size(); ++i) {
    ColRec* c = rec.children[i];
    c->childIndex = static_cast<int>(i);
    rec.compound->addChildShape(c->offset, c->shape.get());
  }
  rec.compound->recalculateLocalAabb();
  UpdateMassProps(rec);
  AddBodyToWorld(rec);
  rec.movedStep = step_ + 1;
}

void BulletPhysics::AddBody(Rigidbody& rb) {
  if (rb.proxy()) return;
  auto rec = std::make_unique<BodyRec>();
  BodyRec* r = rec.get();
  r->physics = this;
  r->ref = Ref<Rigidbody>(&rb);
  r->rb = &rb;
  r->serial = nextSerial_++;
  r->tag.kind = ObjTag::Body;
  r->tag.body = r;
  r->tag.order = r->serial;
  r->mass = std::max(rb.mass, 1e-3f);
  r->drag = rb.drag;
  r->angularDrag = rb.angularDrag;
  r->kinematic = rb.isKinematic;
  r->gravity = rb.useGravity;
  r->freezeRotation = rb.freezeRotation;
  r->com = rb.centerOfMass;
  r->compound = std::make_unique<btCompoundShape>(true);
  // There is no motion state: SyncIn and SyncOut copy the poses themselves.
  btRigidBody::btRigidBodyConstructionInfo info(r->kinematic ? 0.0f : r->mass, nullptr, r->compound.get());
  r->body = std::make_unique<btRigidBody>(info);
  r->body->setUserPointer(&r->tag);
  btTransform frame = r->Frame();
  r->body->setWorldTransform(frame);
  r->body->setInterpolationWorldTransform(frame);
  if (!r->kinematic) {
    // Velocities set on the component before it had a proxy take effect here. A kinematic body
    // gets its velocity from its moves instead.
    r->body->setLinearVelocity(ToBt(rb.pendingVelocity()));
    r->body->setAngularVelocity(ToBt(rb.pendingAngularVelocity()));
  }
  r->watch.Capture(rb.gameObject(), nullptr);
  bodies_.push_back(std::move(rec));
  // The proxy must be set before the loop below, as NearestBody ignores bodies without one.
  rb.SetProxy(r);
  // Colliders already registered under this object now move with it.
  std::vector<BodyRec*> losers;
  for (auto& c : colliders_) {
    if (NearestBody(c->collider->gameObject()) != r) continue;
    if (c->body && !c->trigger) losers.push_back(c->body);
    DetachCollider(*c);
    AttachCollider(*c, r);
  }
  RebuildBody(*r);
  // A body that lost several colliders appears several times in the list; sorting brings the
  // duplicates together so that each loser is rebuilt once.
  std::sort(losers.begin(), losers.end());
  losers.erase(std::unique(losers.begin(), losers.end()), losers.end());
  for (BodyRec* b : losers) RebuildBody(*b);
}

void BulletPhysics::RemoveBody(Rigidbody& rb) {
  BodyRec* rec = BodyOf(rb);
  if (!rec) return;
  for (BulletVehicle* v : vehicles_)
    if (v->BoundTo(rec)) v->Unbind();
  // Clearing the proxy first makes NearestBody pass over this body, so the search below finds the
  // next one up or none.
  rb.SetProxy(nullptr);
  if (rec->body->isInWorld()) world_->removeRigidBody(rec->body.get());
  // Its colliders go to the next body up, or become static.
  std::vector<ColRec*> orphans = rec->children;
  orphans.insert(orphans.end(), rec->triggers.begin(), rec->triggers.end());
  std::vector<BodyRec*> gainers;
  // Works on a copy of the lists, because DetachCollider erases entries from the body's own.
  for (ColRec* c : orphans) {
    DetachCollider(*c);
    BodyRec* next = NearestBody(c->collider->gameObject());
    AttachCollider(*c, next);
    if (next && !c->trigger) gainers.push_back(next);
  }
  std::sort(gainers.begin(), gainers.end());
  gainers.erase(std::unique(gainers.begin(), gainers.end()), gainers.end());
  for (BodyRec* b : gainers) RebuildBody(*b);
  std::erase_if(bodies_, [rec](const std::unique_ptr<BodyRec>& p) { return p.get() == rec; });
}

void BulletPhysics::ApplyBodySettings(BodyRec& rec) {
  const Rigidbody& rb = *rec.rb;
  const float mass = std::max(rb.mass, 1e-3f);
  const bool kinematicChanged = rb.isKinematic != rec.kinematic;
  // Mass, centre of mass, kinematic state and frozen rotation affect inertia or filter groups and
  // need a full rebuild. Drag and gravity can be set on the live body, which keeps it in the
  // world.
  const bool rebuild = kinematicChanged || mass != rec.mass || rb.freezeRotation != rec.freezeRotation ||
                       rb.centerOfMass != rec.com;
  const bool comChanged = rb.centerOfMass != rec.com;
  rec.mass = mass;
  rec.drag = rb.drag;
  rec.angularDrag = rb.angularDrag;
  rec.kinematic = rb.isKinematic;
  rec.gravity = rb.useGravity;
  rec.freezeRotation = rb.freezeRotation;
  rec.com = rb.centerOfMass;
  btRigidBody& b = *rec.body;
  if (kinematicChanged) {
    // Frozen and released bodies start again from rest.
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.clearForces();
    btTransform now = b.getWorldTransform();
    b.setInterpolationWorldTransform(now);
    b.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    rec.kinematicVelocity.setZero();
    rec.kinematicSpin.setZero();
  }
  // The Bullet origin moves to the new centre of mass while the object stays put, so the offsets
  // are measured again to keep the colliders in place. Moving com from (0, 0, 0) to (0, -0.5, 0)
  // changes the offset of a box at the origin from 0 to +0.5 in y. This must precede RebuildBody,
  // which reads the offsets.
  if (comChanged) {
    btTransform frame = rec.Frame();
    b.setWorldTransform(frame);
    b.setInterpolationWorldTransform(frame);
    for (ColRec* c : rec.children) c->offset = frame.inverse() * ColliderFrame(*c);
    for (ColRec* c : rec.triggers) c->offset = frame.inverse() * ColliderFrame(*c);
  }
  if (rebuild) {
    RebuildBody(rec);
  } else {
    b.setDamping(DampingOf(rec.drag), DampingOf(rec.angularDrag));
    if (rec.gravity && !rec.kinematic) {
      b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      b.setGravity(ToBt(gravity_));
    } else {
      b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b.setGravity(btVector3(0, 0, 0));
    }
    if (!rec.kinematic) b.activate(true);
  }
  rec.movedStep = step_ + 1;
}

void BulletPhysics::TeleportBody(BodyRec& rec, const glm::vec3& position, const glm::quat& rotation) {
  Transform& t = rec.rb->transform();
  t.SetPosition(position);
  t.SetRotation(rotation);
  // Drops a pending MoveTo, which would otherwise pull the body away again in the next step.
  rec.hasMovePosition = rec.hasMoveRotation = false;
  btRigidBody& b = *rec.body;
  btTransform frame = rec.Frame();
  b.setWorldTransform(frame);
  b.setInterpolationWorldTransform(frame);
  b.setLinearVelocity(btVector3(0, 0, 0));
  b.setAngularVelocity(btVector3(0, 0, 0));
  b.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  b.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  b.clearForces();
  rec.kinematicVelocity.setZero();
  rec.kinematicSpin.setZero();
  if (!rec.kinematic) b.activate(true);
  // Updates the bounds at once, so a ray cast before the next step finds the body at its new
  // place.
  if (b.isInWorld()) world_->updateSingleAabb(&b);
  for (ColRec* trig : rec.triggers) {
    trig->object->setWorldTransform(frame * trig->offset);
    world_->updateSingleAabb(trig->object.get());
  }
  // Captures the new pose so that SyncIn does not take the jump for a move, which would give a
  // kinematic body a velocity from it.
  rec.watch.Capture(rec.rb->gameObject(), nullptr);
  rec.movedStep = step_ + 1;
  for (BulletVehicle* v : vehicles_)
    if (v->BoundTo(&rec)) v->ResetSuspension();
}

// ---------------------------------------------------------------------------------------------
// Vehicles

std::unique_ptr<VehicleProxy> BulletPhysics::CreateVehicle(Rigidbody& chassis, const std::vector<WheelSetup>& wheels) {
  auto v = std::make_unique<BulletVehicle>(*this, chassis, wheels);
  // The caller owns the vehicle and the list holds a plain pointer for the step and for unbinding,
  // so the vehicle must be taken out through ForgetVehicle before it is freed.
  vehicles_.push_back(v.get());
  return v;
}

void BulletPhysics::ForgetVehicle(BulletVehicle* vehicle) { std::erase(vehicles_, vehicle); }

// ---------------------------------------------------------------------------------------------
// Ray casts

namespace {

// The closest front-facing hit: a ray that starts inside a shape, or meets a mesh from behind,
// does not see it.
struct ClosestFrontHit final : btCollisionWorld::RayResultCallback {
  btVector3 direction;
  btVector3 normal{0, 1, 0};
  int child = -1;
  const btCollisionObject* ignore = nullptr;

  // Only the ray's own mask is checked. Triggers are added with an empty mask, and Bullet's usual
  // two-way test would skip them even when the caller asks for them.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (ignore && proxy->m_clientObject == ignore) return false;
    return (proxy->m_collisionFilterGroup & m_collisionFilterMask) != 0;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // A fraction of 0 means the ray starts inside, and a normal that does not point against the
    // ray means a back face. Returning the present closest fraction leaves the search unchanged,
    // so the ray goes on to what lies behind.
    if (r.m_hitFraction <= 0 || n.dot(direction) >= 0) return m_closestHitFraction;
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = n.safeNormalize();
    // For a compound shape Bullet puts the child's index into this field, which then names the
    // collider. For a static mesh it is a real triangle index, and ColliderOfTag ignores it there.
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return r.m_hitFraction;
  }
};

}  // namespace

bool BulletPhysics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                            QueryTriggers triggers, const Rigidbody* ignore) {
  RefreshColliders(true);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + direction * maxDistance);
  ClosestFrontHit cb;
  cb.direction = ToBt(direction);
  if (ignore)
    if (BodyRec* rec = BodyOf(*ignore)) cb.ignore = rec->body.get();
  // Bullet's default convex ray test is centimetres off on large boxes (a flat ground).
  cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = kSolidGroups | (triggers == QueryTriggers::Collide ? kTriggerGroup : 0);
  world_->rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  const ObjTag* tag = TagOf(cb.m_collisionObject);
  if (!tag) return false;
  ColRec* col = ColliderOfTag(*tag, cb.child);
  if (!col) return false;
  // The direction must have length 1 for this to be a true distance: a fraction of 0.25 with a
  // maxDistance of 40 gives 10.
  hit.distance = cb.m_closestHitFraction * maxDistance;
  hit.point = origin + direction * hit.distance;
  hit.normal = ToGlm(cb.normal);
  hit.collider = col->ref;
  hit.rigidbody = col->body ? col->body->ref : Ref<Rigidbody>();
  hit.gameObject = Ref<GameObject>(&col->collider->gameObject());
  return true;
}

// ---------------------------------------------------------------------------------------------
// The step

void BulletPhysics::Step(float dt) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative values.
  if (!(dt > 0.0f)) return;
  RefreshColliders(false);
  // Raised after RefreshColliders and before SyncIn: whatever was stamped step_ + 1 up to now
  // matches the current step from here on.
  ++step_;
  SyncIn(dt);
  // With 0 substeps Bullet advances exactly once by dt and keeps no leftover time, since the
  // caller already steps at a fixed rate.
  world_->stepSimulation(dt, 0, dt);
  SyncOut();
  events_.clear();
  FindCollisions();
  FindTriggerOverlaps();
  // Game code may add and remove colliders from the callbacks; it works on its own copy.
  std::vector<ContactEvent> events;
  events.swap(events_);
  DeliverContacts(events);
  events.clear();
  if (events_.empty()) events_.swap(events);  // keep the storage for the next step
}

void BulletPhysics::SyncIn(float dt) {
  for (auto& owned : bodies_) {
    BodyRec& r = *owned;
    const Rigidbody& rb = *r.rb;
    // Catches fields the game wrote on the component without calling ApplySettings.
    if (rb.isKinematic != r.kinematic || std::max(rb.mass, 1e-3f) != r.mass || rb.useGravity != r.gravity ||
        rb.drag != r.drag || rb.angularDrag != r.angularDrag || rb.freezeRotation != r.freezeRotation ||
        rb.centerOfMass != r.com)
      ApplyBodySettings(r);
    GameObject& o = r.rb->gameObject();
    // MoveTo targets are written to the transform before the watch is asked, so they take the same
    // path as a move made by the game directly.
    if (r.hasMovePosition) o.transform().SetPosition(r.movePosition);
    if (r.hasMoveRotation) o.transform().SetRotation(r.moveRotation);
    r.hasMovePosition = r.hasMoveRotation = false;
    btRigidBody& b = *r.body;
    const bool moved = r.watch.Changed(o, nullptr);
    if (r.kinematic) {
      // Called even when the body has not moved, with its present pose as the target, so that its
      // smoothed velocity dies away after it stops.
      MoveKinematic(r, moved ? r.Frame() : b.getWorldTransform(), dt);
    } else if (moved) {
      // Moved by the game: put there, keeping its velocity.
      btTransform frame = r.Frame();
      b.setWorldTransform(frame);
      b.setInterpolationWorldTransform(frame);
      b.activate(true);
    }
    if (moved) {
      r.watch.Capture(o, nullptr);
      r.movedStep = step_;
    }
    for (ColRec* c : r.children) {
      if (!c->watch.Changed(c->collider->gameObject(), &o)) continue;
      // Only the child's place in the compound changes; the body's mass and inertia stay as the
      // last RebuildBody left them.
      c->offset = r.Frame().inverse() * ColliderFrame(*c);
      r.compound->updateChildTransform(c->childIndex, c->offset, true);
      c->watch.Capture(c->collider->gameObject(), &o);
      r.movedStep = step_;
      b.activate(true);
    }
    for (ColRec* c : r.triggers) {
      if (!c->watch.Changed(c->collider->gameObject(), &o)) continue;
      // The trigger's own object is placed later, in SyncOut, once the body's final pose for this
      // step is known.
      c->offset = r.Frame().inverse() * ColliderFrame(*c);
      c->watch.Capture(c->collider->gameObject(), &o);
      c->movedStep = step_;
    }
    // Kept because the solver changes velocities in a hit: FindCollisions reports the speed before
    // the impact, not what is left after it.
    r.preStepVelocity = b.getLinearVelocity();
  }
  for (ColRec* c : ownObjects_) {
    const GameObject& o = c->collider->gameObject();
    if (!c->watch.Changed(o, nullptr)) continue;
    c->object->setWorldTransform(ColliderFrame(*c));
    world_->updateSingleAabb(c->object.get());
    c->watch.Capture(o, nullptr);
    c->movedStep = step_;
  }
  // Vehicles come last, when the bodies and static colliders are already in their places for this
  // step.
  for (BulletVehicle* v : vehicles_) v->PreStep(dt);
}

void BulletPhysics::MoveKinematic(BodyRec& r, const btTransform& to, float dt) {
  btRigidBody& b = *r.body;
  btVector3 v, w;
  btTransformUtil::calculateVelocity(b.getWorldTransform(), to, dt, v, w);
  constexpr btScalar kTeleportSpeed = 150.0f;  // faster than anything drives: a jump, not a move
  // At a step of 0.02 the limit is a move of 3 units. A longer jump clears the velocity, so bodies
  // touching the moved one are not flung away.
  if (v.length() > kTeleportSpeed) {
    r.kinematicVelocity.setZero();
    r.kinematicSpin.setZero();
  } else {
    // The measured velocity is blended in gradually to even out uneven moves. With dt 0.02 the
    // factor is about 0.095, so a body that suddenly moves at 15 shows about 1.4 after the first
    // step and approaches 15 over the following ones.
    const btScalar a = 1.0f - std::exp(-dt / 0.2f);  // a fifth of a second: steady to a few percent
    r.kinematicVelocity += (v - r.kinematicVelocity) * a;
    r.kinematicSpin += (w - r.kinematicSpin) * a;
    // Ends the endless fading: below a speed of 0.00001 the velocity becomes exactly zero.
    if (r.kinematicVelocity.length2() < 1e-10f) r.kinematicVelocity.setZero();
    if (r.kinematicSpin.length2() < 1e-10f) r.kinematicSpin.setZero();
  }
  b.setWorldTransform(to);
  // Bullet derives a kinematic body's velocity from where it was to where it is; tell it the
  // smoothed one by saying where it was.
  btTransform from;
  btTransformUtil::integrateTransform(to, -r.kinematicVelocity, -r.kinematicSpin, dt, from);
  b.setInterpolationWorldTransform(from);
}

void BulletPhysics::SyncOut() {
  for (auto& owned : bodies_) {
    BodyRec& r = *owned;
    btRigidBody& b = *r.body;
    // A sleeping body has not moved, so its transform and stamp stay untouched and its trigger
    // pairs carry over without a test.
    if (!r.kinematic && b.isActive()) {
      const btTransform& t = b.getWorldTransform();
      glm::quat rot = glm::normalize(ToGlm(t.getRotation()));
      Transform& tr = r.rb->transform();
      // The body's frame sits at the centre of mass; the object's origin is offset from it.
      glm::vec3 comOffset = tr.TransformPoint(r.com) - tr.position();
      // Turns the offset back into unrotated axes, so that the new rotation can be applied to it
      // in the next line.
      comOffset = glm::inverse(tr.rotation()) * comOffset;
      tr.SetPosition(ToGlm(t.getOrigin()) - rot * comOffset);
      tr.SetRotation(rot);
      // Without this the pose just written would look like a move by the game in the next SyncIn
      // and be copied back into Bullet.
      r.watch.Capture(r.rb->gameObject(), nullptr);
      // FindTriggerOverlaps searches the broadphase right after this, so the bounds must match the
      // pose the step ended with.
      world_->updateSingleAabb(&b);
      r.movedStep = step_;
    }
    for (ColRec* c : r.triggers) {
      if (r.movedStep != step_ && c->movedStep != step_) continue;
      c->object->setWorldTransform(b.getWorldTransform() * c->offset);
      world_->updateSingleAabb(c->object.get());
      c->movedStep = step_;
    }
  }
  for (BulletVehicle* v : vehicles_) v->PostStep();
}

// ---------------------------------------------------------------------------------------------
// Contacts

bool BulletPhysics::Moved(const ObjTag& tag) const {
  return tag.kind == ObjTag::Body ? tag.body->movedStep == step_ : tag.col->movedStep == step_;
}

const BodyRec* BulletPhysics::BodyOfTag(const ObjTag& tag) const {
  return tag.kind == ObjTag::Body ? tag.body : tag.col->body;
}

ColRec* BulletPhysics::ColliderOfTag(const ObjTag& tag, int index) const {
  if (tag.kind != ObjTag::Body) return tag.col;
  const auto& kids = tag.body->children;
  if (kids.empty()) return nullptr;
  // An index outside the list, such as the -1 of a hit without child information, falls back to
  // the first collider.
  if (index < 0 || static_cast<size_t>(index) >= kids.size()) return kids[0];
  return kids[static_cast<size_t>(index)];
}

btVector3 BulletPhysics::PreStepVelocity(const ObjTag& tag) const {
  if (tag.kind != ObjTag::Body) return btVector3(0, 0, 0);
  // Bullet derives a kinematic body's velocity during the step from what MoveKinematic prepared,
  // so it is read afterwards, whereas preStepVelocity was taken before that.
  return tag.body->kinematic ? tag.body->body->getLinearVelocity() : tag.body->preStepVelocity;
}

void BulletPhysics::FindCollisions() {
  newCollisionPairs_.clear();
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const ObjTag* t0 = TagOf(m->getBody0());
    const ObjTag* t1 = TagOf(m->getBody1());
    if (!t0 || !t1) continue;
    const bool dynamic0 = t0->kind == ObjTag::Body && t0->body->dynamic();
    const bool dynamic1 = t1->kind == ObjTag::Body && t1->body->dynamic();
    if (!dynamic0 && !dynamic1) continue;
    // Touching: overlapping, or pushed apart by the solver in this step.
    int best = -1;
    btScalar bestDistance = BT_LARGE_FLOAT;
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& cp = m->getContactPoint(j);
      // Among the touching points the deepest one stands for the whole contact.
      if ((cp.getDistance() <= 0 || cp.getAppliedImpulse() > 0) && cp.getDistance() < bestDistance) {
        best = j;
        bestDistance = cp.getDistance();
      }
    }
    if (best < 0) continue;
    const btManifoldPoint& cp = m->getContactPoint(best);
    ColRec* c0 = ColliderOfTag(*t0, cp.m_index0);
    ColRec* c1 = ColliderOfTag(*t1, cp.m_index1);
    if (!c0 || !c1) continue;
    btVector3 v0 = PreStepVelocity(*t0), v1 = PreStepVelocity(*t1);
    btVector3 normal = cp.m_normalWorldOnB;  // from body 1 toward body 0
    // The collider created first becomes a, whichever side Bullet put it on. The velocity is a
    // relative to b and the normal points from b to a, so both turn round with the swap: a car at
    // speed 10 hitting an older wall is reported as -10 along its own direction.
    if (c0->serial > c1->serial) {
      std::swap(c0, c1);
      std::swap(v0, v1);
      normal = -normal;
    }
    newCollisionPairs_.push_back(
        {PairKey(c0->serial, c1->serial), c0, c1, ToGlm(v0 - v1), ToGlm(cp.getPositionWorldOnB()), ToGlm(normal)});
  }
  auto byKey = [](const CollisionPair& x, const CollisionPair& y) { return x.key < y.key; };
  // Two colliders can share several manifolds. The stable sort keeps them in Bullet's order, and
  // unique then keeps the first, so a pair gives at most one event.
  std::stable_sort(newCollisionPairs_.begin(), newCollisionPairs_.end(), byKey);
  newCollisionPairs_.erase(std::unique(newCollisionPairs_.begin(), newCollisionPairs_.end(),
                                       [](const CollisionPair& x, const CollisionPair& y) { return x.key == y.key; }),
                           newCollisionPairs_.end());
  // Both lists are sorted by key, so one pass finds the pairs that are new. Solid contacts produce
  // only enter events: a pair that continues is skipped, and one that ended simply drops out with
  // the swap below.
  size_t k = 0;
  for (const CollisionPair& p : newCollisionPairs_) {
    while (k < collisionPairs_.size() && collisionPairs_[k].key < p.key) ++k;
    if (k < collisionPairs_.size() && collisionPairs_[k].key == p.key) continue;
    ContactEvent e;
    e.kind = ContactKind::CollisionEnter;
    e.a = p.a->ref;
    e.b = p.b->ref;
    e.relativeVelocity = p.relativeVelocity;
    e.point = p.point;
    e.normal = p.normal;
    events_.push_back(std::move(e));
  }
  collisionPairs_.swap(newCollisionPairs_);
}

namespace {

struct OverlapQuery final : btBroadphaseAabbCallback {
  std::vector<ObjTag*>* found;
  ObjTag* self;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    ObjTag* t = TagOf(o);
    if (t && t != self) found->push_back(t);
    // Returning true keeps the search going through the remaining bounds.
    return true;
  }
};

}  // namespace

// Collects the exact overlaps between one collision object's colliders and another's.
struct BulletPairResult final : btCollisionWorld::ContactResultCallback {
  const BulletPhysics* physics;
  std::vector<std::pair<ColRec*, ColRec*>>* out;
  ColRec* (*colliderOf)(const BulletPhysics*, const ObjTag&, int);

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points that are merely close; a positive distance means a gap, so they
    // do not count as an overlap.
    if (cp.getDistance() > 0) return 0;
    const ObjTag* t0 = TagOf(w0->getCollisionObject());
    const ObjTag* t1 = TagOf(w1->getCollisionObject());
    if (!t0 || !t1) return 0;
    ColRec* c0 = colliderOf(physics, *t0, index0);
    ColRec* c1 = colliderOf(physics, *t1, index1);
    if (c0 && c1 && c0 != c1) out->emplace_back(c0, c1);
    return 0;
  }
};

void BulletPhysics::TestPair(ObjTag& x, ObjTag& y) {
  // A pair whose both sides moved is tested once, from the side created first.
  if (Moved(y) && y.order < x.order) return;
  const bool xTrigger = x.kind == ObjTag::Trigger, yTrigger = y.kind == ObjTag::Trigger;
  if (!xTrigger && !yTrigger) return;  // solid against solid: the simulation's business
  const BodyRec* bx = BodyOfTag(x);
  const BodyRec* by = BodyOfTag(y);
  if (!bx && !by) return;              // nothing moving on either side
  if (bx && bx == by) return;          // parts of one body do not touch each other
  btCollisionObject* ox = x.kind == ObjTag::Body ? x.body->body.get() : x.col->object.get();
  btCollisionObject* oy = y.kind == ObjTag::Body ? y.body->body.get() : y.col->object.get();
  std::vector<std::pair<ColRec*, ColRec*>>& found = scratchPairs_;  // reused: steps allocate nothing
  found.clear();
  BulletPairResult result;
  result.physics = this;
  result.out = &found;
  result.colliderOf = [](const BulletPhysics* p, const ObjTag& t, int i) { return p->ColliderOfTag(t, i); };
  // Tests the two shapes directly, so the trigger's empty mask does not matter here. It may report
  // several points for the same colliders; FindTriggerOverlaps removes the duplicates.
  world_->contactPairTest(ox, oy, result);
  for (auto& [c0, c1] : found) {
    ColRec* a = c0;
    ColRec* b = c1;
    // The trigger comes first (the earlier one when both are).
    if (!a->trigger || (b->trigger && b->serial < a->serial)) std::swap(a, b);
    if (!a->trigger) continue;
    newTriggerPairs_.push_back({PairKey(a->serial, b->serial), a, b});
  }
}

void BulletPhysics::QueryFrom(ObjTag& x) {
  btCollisionObject* ox = x.kind == ObjTag::Body ? x.body->body.get() : x.col->object.get();
  btVector3 lo, hi;
  // The bounds are computed from the present pose. They only narrow the search: the exact test is
  // TestPair's.
  ox->getCollisionShape()->getAabb(ox->getWorldTransform(), lo, hi);
  std::vector<ObjTag*>& candidates = scratchCandidates_;  // reused: steps allocate nothing
  candidates.clear();
  OverlapQuery query;
  query.found = &candidates;
  query.self = &x;
  broadphase_->aabbTest(lo, hi, query);
  // The broadphase hands candidates in its own order; test them in creation order so that
  // events come out the same way in every run.
  std::sort(candidates.begin(), candidates.end(), [](const ObjTag* a, const ObjTag* b) { return a->order < b->order; });
  for (ObjTag* y : candidates) TestPair(x, *y);
}

void BulletPhysics::FindTriggerOverlaps() {
  // Pairs with a moved side are not carried over, so QueryFrom has to find them again; those it
  // does not find turn into exits below.
  newTriggerPairs_.clear();
  // Pairs where neither side moved keep their state without a test.
  for (const TriggerPair& p : triggerPairs_)
    if (!Moved(CollisionTagOf(*p.a)) && !Moved(CollisionTagOf(*p.b))) newTriggerPairs_.push_back(p);
  movedTags_.clear();
  for (auto& owned : bodies_) {
    BodyRec& r = *owned;
    // A body without solid colliders has nothing a trigger could touch.
    if (r.movedStep == step_ && !r.children.empty()) movedTags_.push_back(&r.tag);
    for (ColRec* c : r.triggers)
      if (c->movedStep == step_) movedTags_.push_back(&c->tag);
  }
  for (ColRec* c : ownObjects_)
    if (c->movedStep == step_) movedTags_.push_back(&c->tag);
  for (ObjTag* x : movedTags_) QueryFrom(*x);

  auto byKey = [](const TriggerPair& x, const TriggerPair& y) { return x.key < y.key; };
  std::sort(newTriggerPairs_.begin(), newTriggerPairs_.end(), byKey);
  newTriggerPairs_.erase(std::unique(newTriggerPairs_.begin(), newTriggerPairs_.end(),
                                     [](const TriggerPair& x, const TriggerPair& y) { return x.key == y.key; }),
                         newTriggerPairs_.end());
  // Old and new are both sorted by key: walk them together.
  auto event = [this](ContactKind kind, const TriggerPair& p) {
    ContactEvent e;
    e.kind = kind;
    e.a = p.a->ref;
    e.b = p.b->ref;
    events_.push_back(std::move(e));
  };
  size_t i = 0, j = 0;
  // The smaller key decides. With old pairs A and B and new pairs B and C, A is only in the old
  // list and exits, B is in both and stays, and C is only in the new list and enters.
  while (i < triggerPairs_.size() || j < newTriggerPairs_.size()) {
    if (j == newTriggerPairs_.size() || (i < triggerPairs_.size() && triggerPairs_[i].key < newTriggerPairs_[j].key)) {
      event(ContactKind::TriggerExit, triggerPairs_[i++]);
    } else if (i == triggerPairs_.size() || newTriggerPairs_[j].key < triggerPairs_[i].key) {
      event(ContactKind::TriggerEnter, newTriggerPairs_[j++]);
    } else {
      event(ContactKind::TriggerStay, newTriggerPairs_[j]);
      ++i;
      ++j;
    }
  }
  triggerPairs_.swap(newTriggerPairs_);
  // The two vectors trade places in each step, so the spare one is given the same room and need
  // not grow during the next.
  if (newTriggerPairs_.capacity() < triggerPairs_.capacity()) newTriggerPairs_.reserve(triggerPairs_.capacity());
}

// ---------------------------------------------------------------------------------------------
// Installation: every program that links the back ends gets Bullet physics, and each launch
// (Engine::Init) starts a fresh world through Reset.

namespace {
struct Registrar {
  Registrar() {
    // Never freed: components that outlive main must still find it.
    static BulletPhysics* physics = new BulletPhysics();
    Physics::InstallBackend(physics);
    Engine::AddSubsystem(physics);
  }
};
// Constructing this object at program start does the installation, without a call from main.
const Registrar registrar;
}  // namespace

}  // namespace ql::bullet
