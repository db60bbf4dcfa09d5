#pragma once
// Scene objects, components and the checked references between them.
//
// Every object and component owns a slot in one handle table ({index, generation}, zero is
// null). Destroying something bumps its slot's generation, so every Ref to it reports "not live"
// at once, while the memory itself is freed only when the frame ends.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ql {

class GameObject;
class Component;
class Collider;
struct Collision;
struct TypeInfo;
struct Scene;
class Routine;

struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const Handle&) const = default;
};

// Base of everything a Ref can point at.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Handle handle() const { return handle_; }
  // False once destroyed (explicitly or with its scene), even before the memory goes.
  bool alive() const { return !dead_; }

 protected:
  Object();
  ~Object();

 private:
  friend class World;
  friend void KillHandle(Object*);
  Handle handle_;
  bool dead_ = false;
};

namespace detail {
// The handle table, read inline because every Ref use goes through it.
struct HandleSlot {
  uint32_t generation;
  Object* object;
};
extern HandleSlot* g_handleSlots;
extern uint32_t g_handleSlotCount;
}  // namespace detail

inline Object* ResolveHandle(Handle h) {
  if (h.index >= detail::g_handleSlotCount) return nullptr;
  const detail::HandleSlot& s = detail::g_handleSlots[h.index];
  return s.generation == h.generation ? s.object : nullptr;
}
// The same check without the lookup: a slot's generation moves on when its object dies, so a
// matching generation means the object lives.
inline bool IsLive(Handle h) {
  return h.index < detail::g_handleSlotCount && detail::g_handleSlots[h.index].generation == h.generation;
}
void KillHandle(Object* object);

// Thrown when code uses an empty or dead reference; the engine catches it around every callback.
class MissingReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
constexpr std::string_view ShortTypeName() {
  std::string_view f = __PRETTY_FUNCTION__;
  auto start = f.find("T = ") + 4;
  auto end = f.find_first_of(";]", start);
  std::string_view name = f.substr(start, end - start);
  if (auto ns = name.rfind("::"); ns != std::string_view::npos) name = name.substr(ns + 2);
  return name;
}

[[noreturn]] void ThrowMissingReference(std::string_view typeName, Handle h);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : h_(p ? p->handle() : Handle{}) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : h_(other.handle()) {}

  static Ref FromHandleUnchecked(Handle h) {
    Ref r;
    r.h_ = h;
    return r;
  }

  T* get() const { return static_cast<T*>(ResolveHandle(h_)); }
  T* operator->() const {
    T* p = get();
    if (!p) ThrowMissingReference(ShortTypeName<T>(), h_);
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool live() const { return get() != nullptr; }
  Handle handle() const { return h_; }

  // A dead reference compares equal to an empty one.
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  Handle h_;
};

// Checked downcast: empty when the target is dead or not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
  return Ref<T>(dynamic_cast<T*>(r.get()));
}

// Local and world placement of a scene object. Rotations are quaternions; Euler angles are in
// degrees, applied Z, then X, then Y, with +Z forward and +Y up.
//
// The world placement is kept, and rebuilt only after this object or one above it moved or was
// moved under another parent: a dirty transform has only dirty transforms below it, so marking
// stops at the first one that already is.
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  const glm::vec3& localPosition() const { return localPosition_; }
  void SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Invalidate();
  }
  const glm::quat& localRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    Invalidate();
  }
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Invalidate();
  }
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);

  glm::vec3 position() const { return glm::vec3(World().matrix[3]); }
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const { return World().rotation; }
  void SetRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  glm::vec3 lossyScale() const { return World().scale; }

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

  void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
  void Translate(const glm::vec3& delta) { SetPosition(position() + delta); }
  void Rotate(const glm::vec3& eulerDegrees);

  const glm::mat4& localToWorldMatrix() const { return World().matrix; }
  glm::vec3 TransformPoint(const glm::vec3& local) const {
    return glm::vec3(World().matrix * glm::vec4(local, 1.0f));
  }
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const { return rotation() * local; }
  glm::vec3 InverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
  }

  static glm::quat EulerToQuat(const glm::vec3& degrees);
  static glm::vec3 QuatToEuler(const glm::quat& q);

  // Marks this placement and everything under it to be rebuilt (the engine calls it when the
  // object moves under another parent).
  void Invalidate() {
    if (!dirty_) InvalidateTree();
  }

 private:
  struct WorldPlacement {
    glm::mat4 matrix{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};  // lossy: the product of the local scales
  };
  const WorldPlacement& World() const {
    if (dirty_) Rebuild();
    return world_;
  }
  void Rebuild() const;
  void InvalidateTree();

  GameObject* owner_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  mutable WorldPlacement world_;
  mutable bool dirty_ = true;
};

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject();

  std::string name;
  std::string tag = "Untagged";

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation runs Awake/OnEnable or OnDisable on everything under this object whose
  // hierarchy state changes; deactivation also ends their routines.
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  GameObject* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  // Out of range is a logged error and an empty reference, never a crash.
  Ref<GameObject> child(size_t index) const;
  GameObject* childPtr(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  Ref<GameObject> FindChild(std::string_view name) const;
  int siblingIndex() const;
  // Moves this object under `parent` (nullptr: a scene root), keeping its world placement.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  std::string path() const;
  Scene* scene() const { return scene_; }

  template <class T>
  Ref<T> GetComponent() const;
  template <class T>
  std::vector<Ref<T>> GetComponents() const;
  // Depth first, this object included; inactive children only with includeInactive.
  template <class T>
  Ref<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
  // The same walk, handing each live component to `fn(T&)`: nothing is allocated, so a
  // per-frame caller can use it.
  template <class T, class Fn>
  void ForEachComponentInChildren(Fn&& fn, bool includeInactive = false) const;
  template <class T>
  Ref<T> GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto r = o->GetComponent<T>()) return r;
    return {};
  }

  template <class T>
  Ref<T> AddComponent();
  Component* AddComponentOfType(const TypeInfo& type);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  bool CompareTag(std::string_view t) const { return tag == t; }

 private:
  friend class World;
  friend class Transform;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  Transform transform_;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Engine callbacks a component can define. Only the classes that define a hook get called.
namespace hook {
enum : uint32_t {
  Awake = 1u << 0,
  OnEnable = 1u << 1,
  Start = 1u << 2,
  Update = 1u << 3,
  LateUpdate = 1u << 4,
  FixedUpdate = 1u << 5,
  OnDisable = 1u << 6,
  OnDestroy = 1u << 7,
  OnTriggerEnter = 1u << 8,
  OnTriggerStay = 1u << 9,
  OnTriggerExit = 1u << 10,
  OnCollisionEnter = 1u << 11,
  OnBecameVisible = 1u << 12,
  OnBecameInvisible = 1u << 13,
  OnAnimatorIK = 1u << 14,
  OnApplicationPause = 1u << 15,
  OnApplicationQuit = 1u << 16,
};
}

class Component : public Object {
 public:
  virtual ~Component();
  // Components come from per-size slabs so that the ones the update loop walks lie side by side.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  virtual const TypeInfo& GetType() const = 0;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return owner_->transform(); }
  const std::string& name() const { return owner_->name; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy() && alive(); }
  bool CompareTag(std::string_view t) const { return owner_->tag == t; }

  template <class T>
  Ref<T> GetComponent() const { return owner_->GetComponent<T>(); }

  // Routines (resumable coroutines) run until they return, this component is destroyed or its
  // object stops being active in the hierarchy. Disabling the component alone does not end them.
  void StartCoroutine(Routine routine);
  void StopAllCoroutines();

  // Delayed calls of a registered operation by name, in scaled time. They survive deactivation.
  void Invoke(std::string_view method, float seconds);
  void InvokeRepeating(std::string_view method, float seconds, float repeatRate);
  void CancelInvoke(std::string_view method);
  void CancelInvoke();
  bool IsInvoking(std::string_view method) const;

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics, visibility, animation and application hooks.
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}
  virtual void OnAnimatorIK(int) {}
  virtual void OnApplicationPause(bool) {}
  virtual void OnApplicationQuit() {}

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool running_ = false;  // OnEnable delivered and OnDisable not yet
  bool startQueued_ = false;
  uint64_t sequence_ = 0;  // creation order: scene-file order within one load
  int32_t listSlot_[3] = {-1, -1, -1};
  uint32_t routineCount_ = 0;
};

// Creation, copy and destruction.
Ref<GameObject> CreateGameObject(std::string name, GameObject* parent = nullptr);
// Deep copy with field values; references into the copied hierarchy point into the copy.
Ref<GameObject> Instantiate(const GameObject& original, GameObject* parent = nullptr);
Ref<GameObject> Instantiate(const GameObject& original, const glm::vec3& position,
                            const glm::quat& rotation, GameObject* parent = nullptr);
// Dead at once (OnDisable/OnDestroy run now), memory freed when the frame ends.
void Destroy(GameObject* object);
void Destroy(Component* component);
void DontDestroyOnLoad(GameObject* object);

// Searches over the active objects of the loaded scenes, persistent objects first, in scene order.
Ref<GameObject> Find(std::string_view name);
Ref<GameObject> FindWithTag(std::string_view tag);
std::vector<Ref<GameObject>> FindGameObjectsWithTag(std::string_view tag);
Component* FindComponentOfType(const TypeInfo& type, bool includeInactive = false);

template <class T>
Ref<T> FindObjectOfType(bool includeInactive = false) {
  return Ref<T>(static_cast<T*>(FindComponentOfType(T::StaticType(), includeInactive)));
}

// Implementation of the templates above.
template <class T>
Ref<T> GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) return Ref<T>(t);
  return {};
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponents() const {
  std::vector<Ref<T>> out;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.emplace_back(t);
  return out;
}

template <class T>
Ref<T> GameObject::AddComponent() {
  return Ref<T>(static_cast<T*>(AddComponentOfType(T::StaticType())));
}

template <class T>
Ref<T> GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return {};
  if (auto r = GetComponent<T>()) return r;
  for (const auto& c : children_)
    if (auto r = c->GetComponentInChildren<T>(includeInactive)) return r;
  return {};
}

template <class T, class Fn>
void GameObject::ForEachComponentInChildren(Fn&& fn, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) fn(*t);
  for (const auto& c : children_) c->ForEachComponentInChildren<T>(fn, includeInactive);
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<Ref<T>> out;
  ForEachComponentInChildren<T>([&](T& t) { out.emplace_back(&t); }, includeInactive);
  return out;
}

}  // namespace ql
