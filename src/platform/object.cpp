// Scene objects and components as game code sees them; the lifecycle itself is in world.cpp.
#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/log.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace ql {

GameObject::GameObject(std::string n) : name(std::move(n)), transform_(this) {}

// Members left to implicit destruction go in reverse order of declaration, so components_ would be
// freed ahead of children_. Clearing them by hand puts the children first.
GameObject::~GameObject() {
  // Children and components go first so that nothing points back at a freed owner.
  children_.clear();
  components_.clear();
}

void GameObject::SetActive(bool active) { World::SetActive(this, active); }

// Checks the range only, not whether the child is alive, so callers walking by index must be ready
// for a Ref that is not live.
Ref<GameObject> GameObject::child(size_t index) const {
  if (index >= children_.size()) {
    Log::Error(Str(path(), ": child ", index, " asked for, but the object has ", children_.size(), " children"));
    return {};
  }
  return Ref<GameObject>(children_[index].get());
}

// Looks at direct children only and takes the first live one in sibling order whose name matches
// exactly, case included.
Ref<GameObject> GameObject::FindChild(std::string_view n) const {
  for (const auto& c : children_)
    if (c->alive() && c->name == n) return Ref<GameObject>(c.get());
  return {};
}

// A linear search through the parent's children, or the scene's roots for an object without a
// parent. Zero means either the first place or that there is no list to search.
int GameObject::siblingIndex() const {
  const auto* siblings = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots : nullptr);
  if (!siblings) return 0;
  for (size_t i = 0; i < siblings->size(); ++i)
    if ((*siblings)[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::SetParent(GameObject* p, bool worldPositionStays) { World::SetParent(this, p, worldPositionStays); }

// Builds the path from the leaf upward, so each name goes in at the front: Hand, then Arm, then
// Body gives "/Body/Arm/Hand". Find accepts the leading slash because it skips empty segments.
std::string GameObject::path() const {
  std::string out;
  for (const GameObject* o = this; o; o = o->parent_) out.insert(0, "/" + o->name);
  return out;
}

// Returns null for a dead object or when no component could be made. On an object that is inactive
// in the hierarchy the component is added but not activated here.
Component* GameObject::AddComponentOfType(const TypeInfo& type) {
  if (!alive()) return nullptr;
  Component* c = World::NewComponent(*this, type);
  // A component added to an active object wakes at once, like one loaded with it.
  if (c && activeInHierarchy_) World::ActivateComponent(c);
  return c;
}

Component::~Component() = default;

namespace {
// Size classes of 16 bytes up to 1 KiB, each a free list over 64 KiB slabs that are kept for
// reuse. Everything happens on the main thread.
struct SlabPool {
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxPooled = 1024;
  static constexpr std::size_t kSlabBytes = 64 * 1024;
  // The link is stored inside the free block itself, so a block must be at least as large as a
  // pointer; the 16-byte granule ensures that.
  struct FreeNode {
    FreeNode* next;
  };
  // Indexed by size class, 65 entries for classes 0 to 64. Entry 0 stays empty because an object's
  // size is at least one byte.
  FreeNode* free[kMaxPooled / kGranule + 1] = {};
  std::vector<std::unique_ptr<unsigned char[]>> slabs;

  // Rounds up to whole granules: 16 bytes give class 1, 17 give class 2 and 1024 give class 64.
  static std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

  // Does not check the size, so the caller must keep it within kMaxPooled or the index runs past
  // the free lists.
  void* Take(std::size_t size) {
    std::size_t cls = ClassOf(size);
    if (!free[cls]) Refill(cls);
    FreeNode* n = free[cls];
    free[cls] = n->next;
    return n;
  }
  // The size must fall in the same class as the one given to Take, or the block joins a list of
  // another block size. The first bytes are overwritten by the link, and the block is the next one
  // handed out for its class.
  void Give(void* p, std::size_t size) {
    std::size_t cls = ClassOf(size);
    auto* n = static_cast<FreeNode*>(p);
    n->next = free[cls];
    free[cls] = n;
  }
  // Cuts one new slab into equal blocks. For class 3 a block is 48 bytes, so 65536 / 48 gives 1365
  // blocks and the last 16 bytes go unused. Offsets are multiples of 16, which keeps the blocks
  // aligned to the granule relative to the slab's start.
  void Refill(std::size_t cls) {
    const std::size_t block = cls * kGranule;
    slabs.emplace_back(new unsigned char[kSlabBytes]);
    unsigned char* base = slabs.back().get();
    const std::size_t count = kSlabBytes / block;
    // Threaded so that Take hands out ascending addresses.
    for (std::size_t i = count; i-- > 0;) Give(base + i * block, block);
  }
};

// Under AddressSanitizer every block comes from the heap: a pooled slot would be handed on at
// once, and a stale pointer would read its next owner without a report.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Components, so that the ones the update loop walks lie side by side.
SlabPool& ComponentPool() {
  static SlabPool* pool = new SlabPool();  // outlives every static component
  return *pool;
}
// Routine frames, so that starting a routine in a steady frame does not go to the heap.
SlabPool& RoutinePool() {
  static SlabPool* pool = new SlabPool();
  return *pool;
}

// The test for going to the heap must stay the same as in PoolGive; otherwise a heap block would
// enter a free list, or a slab block would be passed to the global delete.
void* PoolTake(SlabPool& pool, std::size_t size) {
  if (!kPooled || size > SlabPool::kMaxPooled) return ::operator new(size);
  return pool.Take(size);
}
void PoolGive(SlabPool& pool, void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size > SlabPool::kMaxPooled) {
    ::operator delete(p);
    return;
  }
  pool.Give(p, size);
}
}  // namespace

void* Component::operator new(std::size_t size) { return PoolTake(ComponentPool(), size); }
// The virtual destructor makes the size passed here that of the most derived class, so the block
// returns to the class it was taken from even when deleted through a Component pointer.
void Component::operator delete(void* p, std::size_t size) noexcept { PoolGive(ComponentPool(), p, size); }

void* Routine::promise_type::operator new(std::size_t size) { return PoolTake(RoutinePool(), size); }
void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept { PoolGive(RoutinePool(), p, size); }

void Component::SetEnabled(bool on) { World::SetEnabled(this, on); }

void Component::StartCoroutine(Routine routine) { World::StartRoutine(this, routine.Release()); }
void Component::StopAllCoroutines() { World::StopRoutines(this); }

// Shares AddInvoke with InvokeRepeating; the zero repeat rate is what makes this a single call.
void Component::Invoke(std::string_view method, float seconds) { World::AddInvoke(this, method, seconds, 0.0); }
void Component::InvokeRepeating(std::string_view method, float seconds, float repeatRate) {
  World::AddInvoke(this, method, seconds, repeatRate);
}
void Component::CancelInvoke(std::string_view method) { World::CancelInvokes(this, method, false); }
void Component::CancelInvoke() { World::CancelInvokes(this, {}, true); }
bool Component::IsInvoking(std::string_view method) const { return World::HasInvoke(this, method); }

// ---------------------------------------------------------------------------------------------
// Creation, copies, destruction

Ref<GameObject> CreateGameObject(std::string name, GameObject* parent) {
  auto o = std::make_unique<GameObject>(std::move(name));
  GameObject* raw = o.get();
  if (parent) {
    World::AddChild(parent, std::move(o));
  } else {
    World::AttachRoot(std::move(o), World::activeScene());
  }
  // Activation comes last, so that hooks run on an object that already has its parent or scene.
  World::ActivateRoots(raw);
  return Ref<GameObject>(raw);
}

namespace {

// First pass of a copy: builds the objects and components under dst and copies field values as
// they are, so references still point at the originals. It fills map with source handle index to
// copy, and newComps with the components whose fields RemapValue must correct afterwards.
void CloneInto(const GameObject& src, GameObject& dst, std::unordered_map<uint32_t, Object*>& map,
               std::vector<Component*>& newComps) {
  dst.tag = src.tag;
  World::SetActiveFlagUnstaged(&dst, src.activeSelf());
  Transform& t = dst.transform();
  t.SetLocalPosition(src.transform().localPosition());
  t.SetLocalRotation(src.transform().localRotation());
  t.SetLocalScale(src.transform().localScale());
  // The index alone can serve as key because two live objects cannot share a slot; RemapValue
  // rejects stale handles before it looks here.
  map.emplace(src.handle().index, &dst);
  for (const auto& c : src.components()) {
    if (!c->alive()) continue;
    const TypeInfo& type = c->GetType();
    Component* copy = World::NewComponent(dst, type);
    // A component that could not be made gets no map entry, so references to it keep pointing at
    // the original.
    if (!copy) continue;
    World::SetEnabledFlagUnstaged(copy, c->enabled());
    for (const FieldInfo& f : type.fields) f.type->copy(f.Get(copy), f.Get(c.get()));
    map.emplace(c->handle().index, copy);
    newComps.push_back(copy);
  }
  for (size_t i = 0; i < src.childCount(); ++i) {
    const GameObject* sc = src.childPtr(i);
    if (!sc->alive()) continue;
    auto child = std::make_unique<GameObject>(sc->name);
    GameObject* raw = child.get();
    // Linked by hand, list entry and parent pointer both, since the copy is not attached to a
    // scene until CloneHierarchy has returned.
    World::ChildrenOf(&dst).push_back(std::move(child));
    World::SetParentPointer(raw, &dst);
    CloneInto(*sc, *raw, map, newComps);
  }
}

// Second pass: redirects a reference when its target was copied too, descending into lists and
// structs. If a copied car holds a reference to its own wheel, the copy gets the new wheel, while
// a reference to a camera outside the car is left alone.
void RemapValue(const ValueType& vt, void* value, const std::unordered_map<uint32_t, Object*>& map) {
  switch (vt.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: {
      Handle h = vt.getHandle(value);
      Object* target = ResolveHandle(h);
      // A dead handle may carry an index that a copied object now occupies. Without this test it
      // would be turned into a live reference to an unrelated copy.
      if (!target) return;
      auto it = map.find(h.index);
      if (it != map.end()) vt.setHandle(value, it->second->handle());
      return;
    }
    case FieldKind::List: {
      const ValueType& e = *vt.elem;
      // Elements that cannot hold a reference end the work here, so a long list of numbers is not
      // walked.
      if (e.kind != FieldKind::ObjectRef && e.kind != FieldKind::ComponentRef && e.kind != FieldKind::List &&
          e.kind != FieldKind::Struct)
        return;
      size_t n = vt.size(value);
      for (size_t i = 0; i < n; ++i) RemapValue(e, vt.at(value, i), map);
      return;
    }
    case FieldKind::Struct:
      for (const StructMember& m : *vt.members) RemapValue(*m.type, m.Get(value), map);
      return;
    default: return;
  }
}

}  // namespace

// Remapping waits until the whole tree is copied, because a field may refer to an object that is
// visited later. The result is detached and not activated; the caller must attach it first and
// activate it afterwards.
std::unique_ptr<GameObject> CloneHierarchy(const GameObject& original) {
  auto root = std::make_unique<GameObject>(original.name);
  std::unordered_map<uint32_t, Object*> map;
  map.reserve(64);
  std::vector<Component*> comps;
  CloneInto(original, *root, map, comps);
  for (Component* c : comps)
    for (const FieldInfo& f : c->GetType().fields) RemapValue(*f.type, f.Get(c), map);
  return root;
}

Ref<GameObject> Instantiate(const GameObject& original, GameObject* parent) {
  std::unique_ptr<GameObject> copy = CloneHierarchy(original);
  copy->name += "(Clone)";
  GameObject* raw = copy.get();
  // A dead parent is treated like none: the copy becomes a root of the active scene.
  if (parent && parent->alive()) {
    World::AddChild(parent, std::move(copy));
  } else {
    World::AttachRoot(std::move(copy), World::activeScene());
  }
  World::ActivateRoots(raw);
  return Ref<GameObject>(raw);
}

Ref<GameObject> Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                            GameObject* parent) {
  std::unique_ptr<GameObject> copy = CloneHierarchy(original);
  copy->name += "(Clone)";
  GameObject* raw = copy.get();
  if (parent && parent->alive()) {
    World::AddChild(parent, std::move(copy));
  } else {
    World::AttachRoot(std::move(copy), World::activeScene());
  }
  // World placement depends on the parent, so it is set after attaching, and before activation so
  // that Awake and OnEnable already see the final position and rotation.
  raw->transform().SetPosition(position);
  raw->transform().SetRotation(rotation);
  World::ActivateRoots(raw);
  return Ref<GameObject>(raw);
}

void Destroy(GameObject* object) { World::DestroyObject(object); }
void Destroy(Component* component) { World::DestroyComponent(component); }
void DontDestroyOnLoad(GameObject* object) { World::MakePersistent(object); }

// ---------------------------------------------------------------------------------------------
// Searches

namespace {

// Depth-first walk, each parent before its children, that stops at the first object for which pred
// returns true. A dead or excluded inactive object cuts off its whole subtree. The lambda receives
// itself as `self` because it cannot name itself. pred must not change the hierarchy while the
// lists are being iterated.
template <class F>
GameObject* FirstObject(bool includeInactive, F&& pred) {
  auto walk = [&](auto&& self, GameObject* g) -> GameObject* {
    if (!g->alive() || (!includeInactive && !g->activeInHierarchy())) return nullptr;
    if (pred(g)) return g;
    for (size_t i = 0; i < g->childCount(); ++i)
      if (GameObject* r = self(self, g->childPtr(i))) return r;
    return nullptr;
  };
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& r : s->roots)
      if (GameObject* found = walk(walk, r.get())) return found;
  return nullptr;
}

// Matches the first segment against the roots and each later one against direct children.
// "/Car/Wheel" skips the empty segment before the slash, finds root Car, then its child Wheel;
// "Car/" gives Car. The first match at each level is final: a second root named Car is not tried
// if the first has no Wheel.
GameObject* ResolvePathFrom(const std::vector<GameObject*>& roots, std::string_view path) {
  GameObject* cur = nullptr;
  size_t pos = 0;
  bool first = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(pos, end - pos);
    pos = end + 1;
    if (seg.empty()) {
      if (end == path.size()) break;
      continue;
    }
    if (first) {
      for (GameObject* r : roots)
        if (r->alive() && r->name == seg) {
          cur = r;
          break;
        }
      first = false;
    } else {
      cur = cur ? cur->FindChild(seg).get() : nullptr;
    }
    if (!cur) return nullptr;
    if (end == path.size()) break;
  }
  return cur;
}

}  // namespace

Ref<GameObject> Find(std::string_view name) {
  // A slash switches from a search at any depth to a path from the roots. Inactive objects are
  // refused only at the end, which suffices because an object under an inactive parent is itself
  // inactive in the hierarchy.
  if (name.find('/') != std::string_view::npos) {
    std::vector<GameObject*> roots;
    for (Scene* s : SceneManager::LoadedScenes())
      for (auto& r : s->roots) roots.push_back(r.get());
    GameObject* g = ResolvePathFrom(roots, name);
    return Ref<GameObject>(g && g->activeInHierarchy() ? g : nullptr);
  }
  return Ref<GameObject>(FirstObject(false, [&](GameObject* g) { return g->name == name; }));
}

Ref<GameObject> FindWithTag(std::string_view tag) {
  return Ref<GameObject>(FirstObject(false, [&](GameObject* g) { return g->tag == tag; }));
}

std::vector<Ref<GameObject>> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<Ref<GameObject>> out;
  FirstObject(false, [&](GameObject* g) {
    if (g->tag == tag) out.emplace_back(g);
    // Returning false for every object keeps the walk going, so FirstObject serves here as a plain
    // visitor.
    return false;
  });
  return out;
}

// includeInactive concerns the objects only: a disabled component on an active object is found
// either way.
Component* FindComponentOfType(const TypeInfo& type, bool includeInactive) {
  Component* found = nullptr;
  FirstObject(includeInactive, [&](GameObject* g) {
    for (const auto& c : g->components())
      if (c->alive() && type.isInstance(c.get())) {
        found = c.get();
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace ql
