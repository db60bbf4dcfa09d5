// The object world: handles, lifecycle, per-frame hook lists, routines, delayed calls, the
// destroy queue, scenes and the frame loop.
#include "platform/world.h"

#include <algorithm>
#include <unordered_map>

#include "platform/device.h"
#include "platform/guard.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// Handles

namespace detail {
// Copies of the handle table's data pointer and size. They stay null and 0 until the first Object
// adds a slot.
HandleSlot* g_handleSlots = nullptr;
uint32_t g_handleSlotCount = 0;
}  // namespace detail

namespace {
using Slot = detail::HandleSlot;
// Slots are reused, and the generation tells their users apart: if the object with handle {5, 1}
// dies, slot 5 moves to generation 2, so the old handle no longer matches the next object there.
struct HandleTable {
  std::vector<Slot> slots = std::vector<Slot>(1, Slot{1, nullptr});  // slot 0 is the null handle
  std::vector<uint32_t> free;
  // Must follow each growth of `slots`, since push_back may move the storage and leave the
  // published pointer dangling.
  void Publish() {
    detail::g_handleSlots = slots.data();
    detail::g_handleSlotCount = static_cast<uint32_t>(slots.size());
  }
};
// Built on first use, so an Object created by a static initializer in another source file still
// finds a constructed table.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}
}  // namespace

Object::Object() {
  HandleTable& t = Handles();
  uint32_t index;
  if (!t.free.empty()) {
    // A reused slot keeps the generation KillHandle gave it, and the vector does not change, so
    // nothing has to be published again.
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{1, nullptr});
    t.Publish();
  }
  t.slots[index].object = this;
  handle_ = {index, t.slots[index].generation};
}

// Covers objects deleted without passing through the destroy functions, which kill the handle long
// before the memory goes.
Object::~Object() {
  if (!dead_) KillHandle(this);
}

void KillHandle(Object* o) {
  if (o->dead_) return;
  o->dead_ = true;
  HandleTable& t = Handles();
  Slot& s = t.slots[o->handle_.index];
  // The slot is released only while it still points to this object, so an index cannot enter the
  // free list twice.
  if (s.object == o) {
    s.object = nullptr;
    // The counter wraps from 0xFFFFFFFF to 0 and is then moved on to 1, so no slot ever carries
    // generation 0.
    if (++s.generation == 0) s.generation = 1;
    t.free.push_back(o->handle_.index);
  }
}

// Throws on both paths. Index 0 is the null handle, so the reference was never set or was cleared;
// another index means that its object is gone.
void ThrowMissingReference(std::string_view typeName, Handle h) {
  if (h.index == 0) throw MissingReferenceError(Str("a reference to a ", typeName, " is not set"));
  throw MissingReferenceError(
      Str("the ", typeName, " has been destroyed but is still being used through a reference"));
}

// ---------------------------------------------------------------------------------------------
// World state

namespace {

// The values index WorldState::lists, kListHooks and each component's listSlot_, so the three must
// keep the same order.
enum ListId { kUpdateList = 0, kLateList = 1, kFixedList = 2 };
constexpr uint32_t kListHooks[3] = {hook::Update, hook::LateUpdate, hook::FixedUpdate};
// Lies between item slots (0 and up) and pending slots (-2 and down), so one integer holds all
// three states. Pending index 3 is stored as -5, and -(-5) - 2 gives 3 back.
constexpr int32_t kNotListed = -1;
// A list slot >= 0 indexes items; a slot <= -2 indexes pending as -(slot + 2).
int32_t PendingSlot(size_t i) { return -static_cast<int32_t>(i) - 2; }

// After a merge, `items` is sorted by OrderLess and has no nulls. `holes` counts the nulls made in
// `items` since then; nulls in `pending` are not counted, as a non-empty `pending` forces a merge
// anyway.
struct HookList {
  std::vector<Component*> items;
  std::vector<Component*> pending;
  size_t holes = 0;
};

// The entry owns the coroutine behind `h`. A null `h` marks a finished entry, which stays in the
// vector until RunRoutines erases it, so the indices of other entries hold meanwhile.
struct RoutineEntry {
  Ref<Component> owner;
  Routine::Handle h;
  bool killAfterResume = false;
};

// `due` is on the scaled clock, in ticks. A null target marks an entry as finished or cancelled;
// `scheduledFrame` keeps a call from running in the frame that asked for it.
struct InvokeEntry {
  Ref<Component> target;
  const MethodInfo* method;
  int64_t due;
  int64_t repeat;  // 0: once
  int scheduledFrame;
};

// `framesLeft` of 0 means the load is due at the next ApplyLoads.
struct PendingLoad {
  std::string name;
  std::shared_ptr<AsyncLoad> progress;
  int framesLeft = 0;
};

// Clocks are whole ticks, so adding up many frames loses no precision, as a growing float would.
struct TimeState {
  int64_t scaled = 0, unscaled = 0;
  int64_t delta = 0, unscaledDelta = 0;
  int64_t fixed = Time::ToTicks(0.02);
  int64_t accumulator = 0;
  float scale = 1.0f;
  int frame = 0;
  bool inFixed = false;
};

struct WorldState {
  HookList lists[3];
  std::vector<Ref<Component>> startQueue;
  std::vector<RoutineEntry> routines;
  std::vector<size_t> runningRoutines;  // a routine may start another, which runs at once
  std::vector<InvokeEntry> invokes;
  // Both dead lists hold plain pointers. The parent, scene or owner still owns the memory until
  // FlushDestroyed erases it there.
  std::vector<GameObject*> deadObjects;
  std::vector<Component*> deadComponents;
  std::unique_ptr<Scene> persistent;
  std::unique_ptr<Scene> active;
  std::vector<PendingLoad> loads;
  std::vector<EngineSubsystem*> subsystems;
  std::unordered_map<std::string, std::unique_ptr<GameObject>> prefabs;
  // Gives each component a unique number, which OrderLess needs to break ties.
  uint64_t nextSequence = 1;
  uint32_t nextSceneId = 1;
  TimeState time;
  EngineConfig config;
  bool initialized = false;
  bool paused = false;
  bool inFrame = false;
};

WorldState& W() {
  static WorldState state;
  return state;
}

std::unique_ptr<Scene> NewScene(std::string name, bool persistent) {
  auto s = std::make_unique<Scene>();
  s->name = std::move(name);
  s->persistent = persistent;
  s->id = W().nextSceneId++;
  return s;
}

}  // namespace

// A strict total order (creation sequences are unique), so a plain sort keeps scene-file order
// within one execution order without the buffer a stable sort allocates.
bool World::OrderLess(const Component* a, const Component* b) {
  // The lower execution order goes first whatever the age: order -10 with sequence 50 runs before
  // order 0 with sequence 3.
  int oa = a->GetType().executionOrder, ob = b->GetType().executionOrder;
  if (oa != ob) return oa < ob;
  return a->sequence_ < b->sequence_;
}

// ---------------------------------------------------------------------------------------------
// Hook lists: only running components of types that define the hook, in execution order.

void World::AddToList(Component* c, int list) {
  HookList& l = W().lists[list];
  // The slot is taken from the size before the push, which is the index the component is about to
  // get. There is no check for duplicates here; AddToLists makes it.
  c->listSlot_[list] = PendingSlot(l.pending.size());
  l.pending.push_back(c);
}

// Writes a null instead of erasing, so the slots stored in other components stay right and a loop
// running over `items` is not disturbed.
void World::RemoveFromList(Component* c, int list) {
  HookList& l = W().lists[list];
  int32_t slot = c->listSlot_[list];
  if (slot >= 0) {
    l.items[static_cast<size_t>(slot)] = nullptr;
    ++l.holes;
  } else if (slot <= -2) {
    l.pending[static_cast<size_t>(-slot - 2)] = nullptr;
  }
  c->listSlot_[list] = kNotListed;
}

// Lists already joined are skipped, so calling this twice for one component does no harm.
void World::AddToLists(Component* c) {
  const TypeInfo& t = c->GetType();
  for (int i = 0; i < 3; ++i)
    if (t.Has(kListHooks[i]) && c->listSlot_[i] == kNotListed) AddToList(c, i);
}

void World::RemoveFromLists(Component* c) {
  for (int i = 0; i < 3; ++i)
    if (c->listSlot_[i] != kNotListed) RemoveFromList(c, i);
}

void World::MergeList(int list) {
  HookList& l = W().lists[list];
  // Nothing was added or removed since the last merge, so order and slots still hold.
  if (l.pending.empty() && l.holes == 0) return;
  if (l.holes) {
    std::erase(l.items, nullptr);
    l.holes = 0;
  }
  std::erase(l.pending, nullptr);
  if (!l.pending.empty()) {
    // Erasing holes keeps `items` sorted, so only the newcomers need sorting before one linear
    // merge. With 500 items and 3 additions, 3 elements are sorted, not 503.
    std::sort(l.pending.begin(), l.pending.end(), OrderLess);
    detail::Scratch<Component*> merged;
    merged->resize(l.items.size() + l.pending.size());
    std::merge(l.items.begin(), l.items.end(), l.pending.begin(), l.pending.end(), merged->begin(), OrderLess);
    l.items.swap(*merged);
    l.pending.clear();
  }
  // Erasing and merging shift positions, so each stored slot is written again. This also turns the
  // negative pending slots of newcomers into item slots.
  for (size_t i = 0; i < l.items.size(); ++i) l.items[i]->listSlot_[list] = static_cast<int32_t>(i);
}

namespace {
// One tight loop per hook: components added while the list runs wait in `pending`, removed
// ones leave a null hole, so the loop never sees the vector change under it.
template <class Call>
void RunItems(std::vector<Component*>& items, const char* what, Call call) {
  // Size and data pointer can be read once because `items` changes length only in MergeList, which
  // RunList calls before this loop.
  const size_t n = items.size();
  Component* const* data = items.data();
  for (size_t i = 0; i < n; ++i) {
    Component* c = data[i];
    // The component was disabled or destroyed earlier in this same pass.
    if (!c) continue;
    Guarded(c, what, [&] { call(c); });
  }
}
}  // namespace

// The merge comes first on each run, so a component listed during one fixed step can take part in
// the next step of the same frame.
void World::RunList(int list, uint32_t hookBit) {
  MergeList(list);
  std::vector<Component*>& items = W().lists[list].items;
  switch (hookBit) {
    case hook::Update: RunItems(items, "Update", [](Component* c) { c->Update(); }); break;
    case hook::LateUpdate: RunItems(items, "LateUpdate", [](Component* c) { c->LateUpdate(); }); break;
    default: RunItems(items, "FixedUpdate", [](Component* c) { c->FixedUpdate(); }); break;
  }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void World::EnableComponent(Component* c) {
  if (c->running_) return;
  // Set before the hook, so that a nested enable returns at once and a disable from inside
  // OnEnable is seen as a real change.
  c->running_ = true;
  if (c->GetType().Has(hook::OnEnable)) Guarded(c, "OnEnable", [c] { c->OnEnable(); });
  if (!c->running_ || !c->alive()) return;  // OnEnable turned it off again
  // A component that has had its Start goes straight to the hook lists. A new one waits in the
  // start queue, and RunStarts lists it after Start, so no Update comes before Start.
  if (c->started_) {
    AddToLists(c);
  } else if (!c->startQueued_) {
    // Keeps the component in the queue once, even if it is switched off and on several times
    // before RunStarts.
    c->startQueued_ = true;
    W().startQueue.emplace_back(c);
  }
}

void World::DisableComponent(Component* c) {
  if (!c->running_) return;
  c->running_ = false;
  // Leaves the lists before OnDisable runs. A waiting entry in the start queue stays there;
  // RunStarts skips it if the component is still off.
  RemoveFromLists(c);
  if (c->GetType().Has(hook::OnDisable)) Guarded(c, "OnDisable", [c] { c->OnDisable(); });
}

void World::CollectActivation(GameObject* o, std::vector<Component*>& out) {
  // Stops at an object that is switched off, already active or dead, and so leaves out its whole
  // subtree. The test for already active also keeps overlapping roots from collecting a component
  // twice.
  if (!o->activeSelf_ || o->activeInHierarchy_ || !o->alive()) return;
  o->activeInHierarchy_ = true;
  for (auto& c : o->components_)
    if (c->alive()) out.push_back(c.get());
  for (auto& child : o->children_) CollectActivation(child.get(), out);
}

// Works in two phases: first the active flags of all the subtrees are set and the components
// collected, then the hooks run. The first Awake therefore already sees the whole batch as active,
// and the sort spans all roots: order -5 in the second root wakes before order 0 in the first.
void World::ActivateRoots(GameObject* const* roots, size_t count) {
  detail::Scratch<Component*> scratch;
  std::vector<Component*>& comps = *scratch;
  for (size_t i = 0; i < count; ++i) {
    GameObject* r = roots[i];
    // A root has no parent to ask, so it counts as active when it belongs to a scene.
    bool parentActive = r->parent_ ? r->parent_->activeInHierarchy_ : r->scene_ != nullptr;
    if (parentActive) CollectActivation(r, comps);
  }
  if (comps.empty()) return;
  std::sort(comps.begin(), comps.end(), OrderLess);
  // Raw pointers were enough for sorting, but hooks can destroy components, so the calls go
  // through references that turn null.
  detail::Scratch<Ref<Component>> refScratch;
  std::vector<Ref<Component>>& refs = *refScratch;
  refs.assign(comps.begin(), comps.end());
  // Each call re-checks: an earlier Awake may have destroyed or deactivated later ones.
  for (const Ref<Component>& ref : refs) {
    Component* c = ref.get();
    if (!c || !c->owner_->activeInHierarchy_) continue;
    if (!c->awoken_) {
      // Set before Awake, so an enable or activation from inside it cannot run Awake again.
      c->awoken_ = true;
      if (c->GetType().Has(hook::Awake)) Guarded(c, "Awake", [c] { c->Awake(); });
    }
    if (c->alive() && c->enabled_ && c->owner_->activeInHierarchy_) EnableComponent(c);
  }
}

// Clears the active flags of the whole subtree before the first OnDisable, so no hook sees a
// half-deactivated hierarchy.
void World::Deactivate(GameObject* o) {
  detail::Scratch<Component*> scratch;
  std::vector<Component*>& comps = *scratch;
  auto collect = [&](auto&& self, GameObject* g) -> void {
    if (!g->activeInHierarchy_) return;
    g->activeInHierarchy_ = false;
    for (auto& c : g->components_)
      if (c->alive()) comps.push_back(c.get());
    for (auto& child : g->children_) self(self, child.get());
  };
  collect(collect, o);
  if (comps.empty()) return;
  std::sort(comps.begin(), comps.end(), OrderLess);
  detail::Scratch<Ref<Component>> refScratch;
  std::vector<Ref<Component>>& refs = *refScratch;
  refs.assign(comps.begin(), comps.end());
  for (const Ref<Component>& ref : refs) {
    Component* c = ref.get();
    if (!c) continue;
    DisableComponent(c);
    // Called separately because DisableComponent returns early for a component that was already
    // disabled, and such a component may still have routines.
    StopRoutines(c);
  }
}

void World::SetActive(GameObject* o, bool active) {
  if (!o->alive() || o->activeSelf_ == active) return;
  // Recorded even under an inactive parent. No hook runs then; CollectActivation reads the flag
  // when the parent becomes active.
  o->activeSelf_ = active;
  bool parentActive = o->parent_ ? o->parent_->activeInHierarchy_ : o->scene_ != nullptr;
  if (active && parentActive)
    ActivateRoots(o);
  else if (!active && o->activeInHierarchy_)
    Deactivate(o);
}

// Does for one component what the loop in ActivateRoots does for a batch. The state is tested
// after Awake because Awake may destroy, disable or deactivate its own component.
void World::ActivateComponent(Component* c) {
  if (!c->awoken_) {
    c->awoken_ = true;
    if (c->GetType().Has(hook::Awake)) Guarded(c, "Awake", [c] { c->Awake(); });
  }
  if (c->alive() && c->enabled_ && c->owner_->activeInHierarchy_) EnableComponent(c);
}

void World::SetEnabled(Component* c, bool on) {
  if (!c->alive() || c->enabled_ == on) return;
  c->enabled_ = on;
  // On an inactive object only the flag changes; a later activation reads it.
  if (!c->owner_->activeInHierarchy_) return;
  if (on) {
    // Happens when an earlier Awake of the same batch enables a component whose turn has not come.
    // It wakes here, and the batch loop then skips its Awake.
    if (!c->awoken_) {
      c->awoken_ = true;
      if (c->GetType().Has(hook::Awake)) Guarded(c, "Awake", [c] { c->Awake(); });
    }
    if (c->alive() && c->enabled_) EnableComponent(c);
  } else {
    // Unlike Deactivate, this leaves the component's routines running.
    DisableComponent(c);
  }
}

// Creates and attaches the component but runs no hook; waking it is left to the caller. Returns
// null for an abstract type.
Component* World::NewComponent(GameObject& owner, const TypeInfo& type) {
  if (!type.create) {
    Log::Error(Str("cannot add a ", type.name, " to ", owner.path(), ": the type is abstract"));
    return nullptr;
  }
  Component* c = type.create();
  c->owner_ = &owner;
  c->sequence_ = W().nextSequence++;
  owner.components_.emplace_back(c);
  if (type.Has(hook::OnBecameVisible | hook::OnBecameInvisible)) detail::VisibilityListeners().emplace_back(c);
  return c;
}

// Takes ownership and gives the whole subtree the new scene. No hook runs here, so a caller that
// changes the active state must activate or deactivate afterwards.
void World::AttachRoot(std::unique_ptr<GameObject> root, Scene* scene) {
  GameObject* r = root.get();
  auto setScene = [&](auto&& self, GameObject* g) -> void {
    g->scene_ = scene;
    for (auto& c : g->children_) self(self, c.get());
  };
  setScene(setScene, r);
  r->parent_ = nullptr;
  r->transform_.Invalidate();
  scene->roots.push_back(std::move(root));
}

void World::AddChild(GameObject* parent, std::unique_ptr<GameObject> child) {
  GameObject* c = child.get();
  auto setScene = [&](auto&& self, GameObject* g) -> void {
    // The scene comes from the parent and is null if the parent is in none.
    g->scene_ = parent->scene_;
    for (auto& k : g->children_) self(self, k.get());
  };
  setScene(setScene, c);
  c->parent_ = parent;
  c->transform_.Invalidate();
  parent->children_.push_back(std::move(child));
}

void World::SetParent(GameObject* o, GameObject* parent, bool worldPositionStays) {
  if (!o->alive() || o->parent_ == parent) return;
  // The walk starts at the new parent itself, so moving an object under itself is refused too.
  // Such a cycle would leave the subtree owning itself, out of reach of any scene.
  for (GameObject* p = parent; p; p = p->parent_) {
    if (p == o) {
      Log::Error(Str("cannot move ", o->path(), " under its own descendant ", parent->path()));
      return;
    }
  }
  // The world pose must be read before the move, because afterwards it would be worked out through
  // the new parent.
  glm::vec3 pos = o->transform_.position();
  glm::quat rot = o->transform_.rotation();
  glm::vec3 scale = o->transform_.lossyScale();
  // Take the object out of its current place.
  std::unique_ptr<GameObject> owned;
  auto& siblings = o->parent_ ? o->parent_->children_ : o->scene_->roots;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == o) {
      owned = std::move(*it);
      siblings.erase(it);
      break;
    }
  }
  if (!owned) return;
  bool wasActive = o->activeInHierarchy_;
  if (parent) {
    AddChild(parent, std::move(owned));
  } else {
    AttachRoot(std::move(owned), o->scene_ ? o->scene_ : activeScene());
  }
  if (worldPositionStays) {
    o->transform_.SetPosition(pos);
    o->transform_.SetRotation(rot);
    // The local scale is the world scale divided by the parent's: 2 under a parent of 4 gives 0.5.
    // A parent scale of 0 is raised to 1e-6, so the division stays finite.
    glm::vec3 ps = parent ? parent->transform_.lossyScale() : glm::vec3(1.0f);
    o->transform_.SetLocalScale(scale / glm::max(ps, glm::vec3(1e-6f)));
  }
  // Hooks run only if the effective state changes; a move between two active parents runs none.
  // Without a parent, the object's own flag decides.
  bool nowActive = o->activeSelf_ && (parent ? parent->activeInHierarchy_ : true);
  if (nowActive && !wasActive) {
    o->activeInHierarchy_ = false;
    ActivateRoots(o);
  } else if (!nowActive && wasActive) {
    Deactivate(o);
  }
}

// ---------------------------------------------------------------------------------------------
// Destruction: dead at once, memory freed when the frame ends.

void World::DestroySubtree(GameObject* o) {
  // The subtree is collected before any hook runs, so hooks that move or destroy objects cannot
  // upset the walk. The pointers stay valid because the memory is not freed here.
  std::vector<GameObject*> objects;
  auto collect = [&](auto&& self, GameObject* g) -> void {
    if (!g->alive()) return;
    objects.push_back(g);
    for (auto& c : g->children_) self(self, c.get());
  };
  collect(collect, o);
  // All OnDisable calls come first, then all OnDestroy calls.
  if (o->activeInHierarchy_) Deactivate(o);
  for (GameObject* g : objects) {
    for (auto& c : g->components_) {
      Component* comp = c.get();
      if (!comp->alive()) continue;
      StopRoutines(comp);
      // A component that never woke gets no OnDestroy, just as it got no Awake.
      if (comp->awoken_ && comp->GetType().Has(hook::OnDestroy))
        Guarded(comp, "OnDestroy", [comp] { comp->OnDestroy(); });
    }
  }
  // Handles die only after the last hook, so during OnDestroy references into the same subtree
  // still resolve.
  for (GameObject* g : objects) {
    for (auto& c : g->components_) {
      RemoveFromLists(c.get());
      KillHandle(c.get());
    }
    KillHandle(g);
  }
}

void World::DestroyObject(GameObject* o) {
  if (!o || !o->alive()) return;
  DestroySubtree(o);
  // Only the top object is queued; its children and components are freed with it through their
  // owning pointers.
  W().deadObjects.push_back(o);
}

void World::DestroyComponent(Component* c) {
  if (!c || !c->alive()) return;
  // Same order as for objects: OnDisable, routines stopped, OnDestroy, then the handle.
  DisableComponent(c);
  StopRoutines(c);
  if (c->awoken_ && c->GetType().Has(hook::OnDestroy)) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
  RemoveFromLists(c);
  KillHandle(c);
  W().deadComponents.push_back(c);
}

void World::FlushDestroyed() {
  WorldState& w = W();
  // Components first, while their owners are still in memory; those of dead owners go with them.
  std::vector<Component*> comps;
  // The queue is swapped out first, so anything destroyed while memory is being freed goes into a
  // fresh queue for the next flush.
  comps.swap(w.deadComponents);
  for (Component* c : comps) {
    GameObject* owner = c->owner_;
    if (!owner->alive()) continue;
    std::erase_if(owner->components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
  }
  std::vector<GameObject*> objects;
  objects.swap(w.deadObjects);
  // If a child and then its parent die in one frame, both are queued. Only the parent is kept
  // here, since erasing it frees the child, and a second erase would touch freed memory.
  std::vector<GameObject*> tops;
  for (GameObject* o : objects) {
    bool deadAncestor = false;
    for (GameObject* p = o->parent_; p; p = p->parent_)
      if (!p->alive()) deadAncestor = true;
    if (!deadAncestor) tops.push_back(o);
  }
  for (GameObject* o : tops) {
    auto& siblings = o->parent_ ? o->parent_->children_ : o->scene_->roots;
    std::erase_if(siblings, [o](const std::unique_ptr<GameObject>& p) { return p.get() == o; });
  }
}

// ---------------------------------------------------------------------------------------------
// Routines

void World::StartRoutine(Component* owner, Routine::Handle h) {
  // The world owns the coroutine from here on, so a refused start must destroy it.
  if (!h) return;
  if (!owner->alive() || !owner->owner_->activeInHierarchy_) {
    Log::Error(Str(owner->GetType().name, " on ", owner->gameObject().path(),
                   ": a routine cannot start while the object is inactive"));
    h.destroy();
    return;
  }
  WorldState& w = W();
  w.routines.push_back({Ref<Component>(owner), h, false});
  ++owner->routineCount_;
  // Runs the routine at once, inside the caller, up to its first suspension. If it finishes there,
  // its entry is already dead on return.
  ResumeRoutine(w.routines.size() - 1);
}

void World::ResumeRoutine(size_t index) {
  WorldState& w = W();
  // Marks the entry as executing, so that KillRoutine does not destroy a coroutine that is on the
  // call stack.
  w.runningRoutines.push_back(index);
  Routine::Handle h = w.routines[index].h;
  // The last wait is cleared, so a suspension that sets no new one counts as None and is ready in
  // the next frame.
  h.promise().wait = WaitKind::None;
  h.resume();
  w.runningRoutines.pop_back();
  RoutineEntry& e = w.routines[index];  // the vector may have grown meanwhile
  if (h.promise().error) {
    LogException(e.owner.get(), "routine", h.promise().error);
    // A routine that ended with an exception is logged and then removed like a finished one.
    e.killAfterResume = true;
  }
  if (h.done() || e.killAfterResume) KillRoutine(index);
}

void World::KillRoutine(size_t index) {
  WorldState& w = W();
  RoutineEntry& e = w.routines[index];
  if (!e.h) return;
  // Destroying a coroutine while it runs is undefined behavior, so a routine that stops itself, or
  // stops one that is resuming it, only sets the flag. ResumeRoutine acts on it afterwards.
  if (std::find(w.runningRoutines.begin(), w.runningRoutines.end(), index) != w.runningRoutines.end()) {
    e.killAfterResume = true;  // it is executing: end it once it suspends
    return;
  }
  Routine::Handle h = e.h;
  // The entry is emptied before destroy(), because destroying the coroutine runs the destructors
  // of its locals. These may call back into the world, and may even grow the vector and make `e`
  // dangle.
  e.h = {};
  if (Component* c = e.owner.get()) --c->routineCount_;
  e.owner = nullptr;
  h.destroy();
}

void World::StopRoutines(Component* owner) {
  // The count spares components without routines a search through the whole list.
  if (owner->routineCount_ == 0) return;
  WorldState& w = W();
  for (size_t i = 0; i < w.routines.size(); ++i) {
    if (w.routines[i].h && w.routines[i].owner.get() == owner) KillRoutine(i);
  }
}

bool World::RoutineReady(const Routine::promise_type& p) {
  const TimeState& t = W().time;
  // A routine suspended in frame 10 resumes in frame 11 at the earliest, even if its wait has
  // already passed.
  if (t.frame <= p.suspendedFrame) return false;
  switch (p.wait) {
    // At a time scale of 0 the scaled clock stands still, so these waits hold while Realtime waits
    // go on. An Until wait without a predicate is never ready.
    case WaitKind::Scaled: return t.scaled >= p.until;
    case WaitKind::Realtime: return t.unscaled >= p.until;
    case WaitKind::Until: return p.predicate && p.predicate();
    default: return true;
  }
}

void World::RunRoutines() {
  WorldState& w = W();
  // Routines started during this pass lie beyond `n`. They have already run up to their first
  // suspension and are looked at again next frame.
  const size_t n = w.routines.size();
  for (size_t i = 0; i < n; ++i) {
    if (!w.routines[i].h) continue;
    if (!w.routines[i].owner) {  // owner gone without telling us
      KillRoutine(i);
      continue;
    }
    bool ready = false;
    Routine::Handle h = w.routines[i].h;
    Guarded(w.routines[i].owner.get(), "routine wait", [&] { ready = RoutineReady(h.promise()); });
    if (ready) ResumeRoutine(i);
  }
  // The only place where entries are erased while the world runs. Elsewhere, loops and
  // runningRoutines hold indices that an erase would shift.
  std::erase_if(w.routines, [](const RoutineEntry& e) { return !e.h; });
}

// ---------------------------------------------------------------------------------------------
// Delayed calls

void World::AddInvoke(Component* target, std::string_view method, double delay, double repeat) {
  const MethodInfo* m = target->GetType().FindMethod(method);
  // Delayed calls pass an empty argument, so only methods that take none are accepted.
  if (!m || m->arg != ArgKind::None) {
    Log::Error(Str(target->GetType().name, " on ", target->gameObject().path(), ": Invoke of '", method,
                   "': ", m ? "the operation takes an argument" : "no such operation is registered"));
    return;
  }
  WorldState& w = W();
  // A negative delay counts as 0, which still means the next frame. A repeat too short for one
  // tick is raised to 1, since 0 would mean a single call.
  w.invokes.push_back({Ref<Component>(target), m, w.time.scaled + Time::ToTicks(std::max(0.0, delay)),
                       repeat > 0 ? std::max<int64_t>(1, Time::ToTicks(repeat)) : 0, w.time.frame});
}

// Only clears targets and leaves erasing to RunInvokes, so a method may cancel calls, its own
// included, while that loop runs. With `all` set, the name is ignored.
void World::CancelInvokes(const Component* target, std::string_view method, bool all) {
  for (InvokeEntry& e : W().invokes)
    if (e.target.get() == target && (all || e.method->name == method)) e.target = nullptr;
}

bool World::HasInvoke(const Component* target, std::string_view method) {
  for (const InvokeEntry& e : W().invokes)
    if (e.target.get() == target && e.method->name == method) return true;
  return false;
}

void World::RunInvokes() {
  WorldState& w = W();
  const size_t n = w.invokes.size();
  for (size_t i = 0; i < n; ++i) {
    // A copy, because the call may add invokes and move the vector's storage.
    InvokeEntry e = w.invokes[i];
    Component* c = e.target.get();
    if (!c || e.scheduledFrame >= w.time.frame || w.time.scaled < e.due) continue;
    if (e.repeat > 0) {
      // Counts on from the due time, not from now, so late frames cause no drift: due at 1.0 s
      // with a repeat of 0.5 s and called at 1.2 s, it is next due at 1.5 s. An entry that lags
      // behind still gets one call per frame.
      w.invokes[i].due += e.repeat;
    } else {
      // Cleared before the call, so the method can schedule itself again, and HasInvoke no longer
      // reports the call that is running.
      w.invokes[i].target = nullptr;
    }
    Guarded(c, e.method->name, [&] { e.method->call->Call(c, Arg{}); });
  }
  std::erase_if(w.invokes, [](const InvokeEntry& e) { return !e.target; });
}

// ---------------------------------------------------------------------------------------------
// Scenes

Scene* World::activeScene() { return W().active.get(); }
Scene* World::persistentScene() { return W().persistent.get(); }

void World::MakePersistent(GameObject* o) {
  if (!o || !o->alive()) return;
  while (o->parent_) o = o->parent_;  // the whole root survives, as the object cannot leave it
  Scene* from = o->scene_;
  Scene* to = W().persistent.get();
  // Nothing to do if the root is already persistent or belongs to no scene.
  if (from == to || !from) return;
  for (auto it = from->roots.begin(); it != from->roots.end(); ++it) {
    if (it->get() == o) {
      std::unique_ptr<GameObject> owned = std::move(*it);
      from->roots.erase(it);
      // Only ownership and the scene pointers change. The active state stays as it was, so no hook
      // runs.
      AttachRoot(std::move(owned), to);
      return;
    }
  }
}

void World::RequestLoad(std::string_view name, std::shared_ptr<AsyncLoad> progress, int delayFrames) {
  if (!SceneManager::IsRegistered(name)) {
    Log::Error(Str("scene '", name, "' is not in the build's scene list; staying in '",
                   SceneManager::activeSceneName(), "'"));
    // Sets isDone along with failed, so code that polls for the end does not wait forever.
    if (progress) {
      progress->failed = true;
      progress->isDone = true;
    }
    return;
  }
  // Only queued here. The swap happens in ApplyLoads, so the calling hook's scene stays alive
  // until the frame's end.
  W().loads.push_back({std::string(name), std::move(progress), delayFrames});
}

void World::UnloadScene(Scene& scene) {
  // Works on a copy, because hooks run by DestroyObject may add or move roots.
  std::vector<GameObject*> roots;
  for (auto& r : scene.roots) roots.push_back(r.get());
  for (GameObject* r : roots) DestroyObject(r);
  FlushDestroyed();
}

void World::SwapScene(const std::string& name, std::vector<std::unique_ptr<GameObject>> roots) {
  WorldState& w = W();
  prefs::Flush();
  // The old scene is fully torn down and freed before the new one exists, so their hooks never
  // mix.
  if (w.active) UnloadScene(*w.active);
  w.active = NewScene(name, false);
  // All roots are attached before any is activated, so the first Awake finds the whole scene in
  // place and the order spans all roots.
  std::vector<GameObject*> rootPtrs;
  for (auto& r : roots) {
    rootPtrs.push_back(r.get());
    AttachRoot(std::move(r), w.active.get());
  }
  ActivateRoots(rootPtrs);
}

void World::ApplyLoads() {
  WorldState& w = W();
  if (w.loads.empty()) return;
  // Background loads count down; the newest request that is due wins, as in the game's flow a
  // later request supersedes an earlier one.
  std::vector<PendingLoad> due;
  for (PendingLoad& l : w.loads) {
    if (l.framesLeft > 0) {
      // A load with 1 frame left drops to 0 here and is taken as due in this same call.
      --l.framesLeft;
      if (l.progress)
        l.progress->progress = 0.9f * (1.0f - static_cast<float>(l.framesLeft) / SceneManager::kBackgroundLoadFrames);
    }
  }
  // Requests stay in the order they came, so the last one in `due` is the newest. Those not yet
  // due keep counting.
  for (auto it = w.loads.begin(); it != w.loads.end();) {
    if (it->framesLeft <= 0) {
      due.push_back(std::move(*it));
      it = w.loads.erase(it);
    } else {
      ++it;
    }
  }
  if (due.empty()) return;
  // Superseded requests end as failed and done, so whoever polls them stops waiting.
  for (size_t i = 0; i + 1 < due.size(); ++i)
    if (due[i].progress) due[i].progress->failed = due[i].progress->isDone = true;
  PendingLoad& load = due.back();
  // The file is read in full before the current scene is touched. With any error the swap is
  // skipped and the game stays where it is.
  LoadResult result = LoadSceneFile(load.name);
  if (!result.errors.empty()) {
    for (const std::string& e : result.errors) Log::Error(e);
    Log::Error(Str("scene '", load.name, "' was not loaded (", result.errors.size(), " problem",
                   result.errors.size() == 1 ? "" : "s", "); staying in '", SceneManager::activeSceneName(), "'"));
    if (load.progress) load.progress->failed = load.progress->isDone = true;
    return;
  }
  SwapScene(load.name, std::move(result.roots));
  if (load.progress) {
    load.progress->progress = 1.0f;
    load.progress->isDone = true;
  }
}

const GameObject* World::Prefab(std::string_view name) {
  WorldState& w = W();
  std::string key(name);
  // The cache owns the prefab, and the pointer stays good until Shutdown clears the cache.
  // Failures are not cached, so the next call reads the file again.
  if (auto it = w.prefabs.find(key); it != w.prefabs.end()) return it->second.get();
  LoadResult r = LoadPrefabFile(key);
  if (!r.errors.empty() || r.roots.size() != 1) {
    for (const std::string& e : r.errors) Log::Error(e);
    Log::Error(Str("prefab '", name, "' could not be loaded"));
    return nullptr;
  }
  GameObject* p = r.roots[0].get();
  w.prefabs[key] = std::move(r.roots[0]);
  return p;
}

void World::BootServices() {
  const std::string& boot = W().config.bootPrefab;
  if (boot.empty()) return;
  std::string path = assets::Root() + "/prefabs/" + boot + ".json";
  // Opening the file first tells a missing boot prefab, which is accepted silently, from a broken
  // one, for which Prefab logs errors.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;  // a build without persistent services
  std::fclose(f);
  const GameObject* prefab = Prefab(boot);
  if (!prefab) return;
  // Each child of the boot prefab is one persistent service.
  for (size_t i = 0; i < prefab->childCount(); ++i) {
    // Each service is cloned and activated before the next is cloned, so its Awake can find
    // earlier siblings but not later ones.
    std::unique_ptr<GameObject> copy = CloneHierarchy(*prefab->childPtr(i));
    GameObject* raw = copy.get();
    AttachRoot(std::move(copy), W().persistent.get());
    ActivateRoots(raw);
  }
}

// ---------------------------------------------------------------------------------------------
// The frame

void World::RunStarts() {
  WorldState& w = W();
  if (w.startQueue.empty()) return;
  // Starts may enable more components, which queue for the next frame.
  detail::Scratch<Ref<Component>> queueScratch;
  std::vector<Ref<Component>>& queue = *queueScratch;
  queue.swap(w.startQueue);
  detail::Scratch<Component*> compScratch;
  std::vector<Component*>& comps = *compScratch;
  // Components destroyed since they were queued drop out here.
  for (auto& r : queue)
    if (Component* c = r.get()) comps.push_back(c);
  std::sort(comps.begin(), comps.end(), OrderLess);
  detail::Scratch<Ref<Component>> refScratch;
  std::vector<Ref<Component>>& refs = *refScratch;
  refs.assign(comps.begin(), comps.end());
  for (const Ref<Component>& r : refs) {
    Component* c = r.get();
    if (!c || !c->startQueued_) continue;
    // Cleared before the next test, so a component that is off now can queue again when it is
    // enabled.
    c->startQueued_ = false;
    if (!c->isActiveAndEnabled() || !c->running_) continue;  // re-queued when enabled again
    // Set before Start, so that switching off and on inside Start goes straight to the lists
    // instead of queuing a second Start.
    c->started_ = true;
    if (c->GetType().Has(hook::Start)) Guarded(c, "Start", [c] { c->Start(); });
    // Start may have disabled or destroyed the component. If it was re-enabled there, it is
    // already listed, and AddToLists skips it.
    if (c->alive() && c->running_) AddToLists(c);
  }
}

void World::RunFixedSteps() {
  WorldState& w = W();
  TimeState& t = w.time;
  // The cap limits how many steps one frame can cause at a high time scale. A rest is carried
  // over: 0.05 s at a step of 0.02 s gives two steps and leaves 0.01 s for the next frame.
  t.accumulator += std::min(t.delta, Time::ToTicks(Time::kMaximumDeltaTime));
  // The step length is read again each round, since a FixedUpdate may change it.
  while (t.accumulator >= t.fixed && t.fixed > 0) {
    t.accumulator -= t.fixed;
    // While this is set, Time::deltaTime returns the fixed step.
    t.inFixed = true;
    RunList(kFixedList, hook::FixedUpdate);
    for (EngineSubsystem* s : w.subsystems) s->FixedStep();
    t.inFixed = false;
  }
}

void World::Frame(double realSeconds) {
  WorldState& w = W();
  TimeState& t = w.time;
  w.inFrame = true;
  ++t.frame;
  // Negative times become 0 and a long stall is cut to the maximum, so neither clock runs
  // backwards or jumps far ahead.
  t.unscaledDelta = Time::ToTicks(std::clamp(realSeconds, 0.0, Time::kMaximumDeltaTime));
  // Adding 0.5 rounds to the nearest tick, which works because neither factor is negative.
  t.delta = static_cast<int64_t>(static_cast<double>(t.unscaledDelta) * t.scale + 0.5);
  t.unscaled += t.unscaledDelta;
  t.scaled += t.delta;
  Device::AdvanceClock(realSeconds);

  // Start must come before the lists run, since it is what puts new components on them. LateUpdate
  // follows Update, delayed calls and routines, and so sees their results.
  RunStarts();
  RunFixedSteps();
  RunList(kUpdateList, hook::Update);
  RunInvokes();
  RunRoutines();
  RunList(kLateList, hook::LateUpdate);
  for (EngineSubsystem* s : w.subsystems) s->LateFrame();
  Device::EndFrame();
  for (EngineSubsystem* s : w.subsystems) s->EndOfFrame();
  // Memory is freed only after the frame's hooks, so pointers to objects destroyed during the
  // frame stay readable until here.
  FlushDestroyed();
  prefs::EndOfFrame();
  // Comes last, so no update hook, routine or delayed call is running when a scene is replaced.
  ApplyLoads();
  w.inFrame = false;
}

void World::Pause(bool paused) {
  WorldState& w = W();
  // Repeating the current state calls no hooks.
  if (w.paused == paused) return;
  w.paused = paused;
  for (Scene* s : SceneManager::LoadedScenes()) {
    std::vector<Ref<Component>> comps;
    auto collect = [&](auto&& self, GameObject* g) -> void {
      if (!g->activeInHierarchy_) return;
      for (auto& c : g->components_)
        if (c->alive() && c->enabled_ && c->GetType().Has(hook::OnApplicationPause)) comps.emplace_back(c.get());
      for (auto& k : g->children_) self(self, k.get());
    };
    for (auto& r : s->roots) collect(collect, r.get());
    // The calls run from collected references, so a hook may destroy or move objects without
    // upsetting the walk over the scene.
    for (auto& r : comps)
      if (Component* c = r.get()) Guarded(c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
  }
  prefs::Flush();
}

void World::Init(const EngineConfig& config) {
  if (W().initialized) Shutdown();
  WorldState& w = W();
  // Subsystems are registered with the engine and not with one run, so they are carried across the
  // reset.
  std::vector<EngineSubsystem*> subsystems = std::move(w.subsystems);
  // Rebuilding the object in place returns all fields to their defaults, while references from W()
  // still name the same storage.
  w.~WorldState();
  new (&w) WorldState();
  w.subsystems = std::move(subsystems);
  w.config = config;
  assets::SetRoot(config.assetsRoot.empty() ? assets::DefaultRoot() : config.assetsRoot);
  Device::Reset(config.seed);
  for (EngineSubsystem* s : w.subsystems) s->Reset();
  w.persistent = NewScene("DontDestroyOnLoad", true);
  w.active = NewScene("Untitled", false);
  // Set before the services start, so their Awake already sees the engine as initialized.
  w.initialized = true;
  BootServices();
}

void World::Shutdown() {
  WorldState& w = W();
  if (!w.initialized) return;
  // Quit hooks run while both scenes are still whole; the teardown comes after.
  for (Scene* s : SceneManager::LoadedScenes()) {
    std::vector<Ref<Component>> comps;
    auto collect = [&](auto&& self, GameObject* g) -> void {
      if (!g->activeInHierarchy_) return;
      for (auto& c : g->components_)
        if (c->alive() && c->GetType().Has(hook::OnApplicationQuit)) comps.emplace_back(c.get());
      for (auto& k : g->children_) self(self, k.get());
    };
    for (auto& r : s->roots) collect(collect, r.get());
    for (auto& r : comps)
      if (Component* c = r.get()) Guarded(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
  }
  if (w.active) UnloadScene(*w.active);
  // The persistent scene goes last, so its services are still there for the OnDisable and
  // OnDestroy hooks of the active scene.
  if (w.persistent) UnloadScene(*w.persistent);
  for (auto& [name, prefab] : w.prefabs) {
    // Not DestroyObject, which would queue the prefab to be erased from a scene or parent; here
    // the map owns it.
    DestroySubtree(prefab.get());
  }
  w.prefabs.clear();
  // Pointers still queued may name memory that was just freed with the prefabs, so they are
  // dropped unread.
  w.deadObjects.clear();
  w.deadComponents.clear();
  // The vector does not free coroutines by itself, so remaining ones are destroyed by hand.
  for (RoutineEntry& e : w.routines)
    if (e.h) e.h.destroy();
  w.routines.clear();
  prefs::Flush();
  w.initialized = false;
}

// ---------------------------------------------------------------------------------------------
// Public surface

namespace detail {
std::vector<Ref<Component>>& VisibilityListeners() {
  // Allocated once and never deleted, so it can still be used by code that runs during static
  // destruction.
  static auto* listeners = new std::vector<Ref<Component>>();
  return *listeners;
}
int CurrentFrame() { return W().time.frame; }
int64_t ScaledNow() { return W().time.scaled; }
int64_t RealNow() { return W().time.unscaled; }
int64_t SecondsToTicks(double s) { return Time::ToTicks(s); }
}  // namespace detail

// The cast cuts toward zero, so half a tick is added away from zero first: 2.6 ticks become 3 and
// -2.6 become -3.
int64_t Time::ToTicks(double seconds) {
  return static_cast<int64_t>(seconds * static_cast<double>(kTicksPerSecond) + (seconds >= 0 ? 0.5 : -0.5));
}
// Returns the fixed step inside FixedUpdate and the frame's scaled time elsewhere, so the same
// movement code fits both.
float Time::deltaTime() {
  const TimeState& t = W().time;
  return static_cast<float>(ToSeconds(t.inFixed ? t.fixed : t.delta));
}
float Time::unscaledDeltaTime() { return static_cast<float>(ToSeconds(W().time.unscaledDelta)); }
float Time::time() { return static_cast<float>(ToSeconds(W().time.scaled)); }
float Time::unscaledTime() { return static_cast<float>(ToSeconds(W().time.unscaled)); }
float Time::fixedDeltaTime() { return static_cast<float>(ToSeconds(W().time.fixed)); }
void Time::SetFixedDeltaTime(float seconds) {
  // Written as a negated test so that NaN, for which each comparison is false, is refused too.
  if (!(seconds > 0.0f)) {
    Log::Error(Str("fixedDeltaTime must be above 0, got ", seconds, "; keeping ", fixedDeltaTime()));
    return;
  }
  // A tiny positive value would round to 0 ticks, and RunFixedSteps would then take no steps at
  // all.
  W().time.fixed = std::max<int64_t>(1, ToTicks(seconds));
}
float Time::timeScale() { return W().time.scale; }
void Time::SetTimeScale(float scale) {
  // NaN also ends up here and becomes 0. Values above 100 are cut without a message.
  if (!(scale >= 0.0f)) {
    Log::Warning(Str("timeScale ", scale, " is below 0; using 0"));
    scale = 0.0f;
  }
  W().time.scale = std::min(scale, 100.0f);
}
int Time::frameCount() { return W().time.frame; }
int64_t Time::scaledTicks() { return W().time.scaled; }
int64_t Time::unscaledTicks() { return W().time.unscaled; }
int64_t Time::fixedDeltaTicks() { return W().time.fixed; }

void Engine::Init(const EngineConfig& config) { World::Init(config); }
void Engine::Shutdown() { World::Shutdown(); }
bool Engine::initialized() { return W().initialized; }
void Engine::Frame(double realSeconds) { World::Frame(realSeconds); }
// Each frame gets the same fixed length instead of measured time, so the world's clocks advance
// equally on each run.
void Engine::RunFrames(int count) {
  for (int i = 0; i < count; ++i) World::Frame(kHeadlessFrame);
}
void Engine::SetApplicationPaused(bool paused) { World::Pause(paused); }
bool Engine::applicationPaused() { return W().paused; }
// Adding the same subsystem twice has no effect. The pointer is not owned, so it must be removed
// before its object dies. Subsystems are called in the order they were added.
void Engine::AddSubsystem(EngineSubsystem* s) {
  auto& v = W().subsystems;
  if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}
void Engine::RemoveSubsystem(EngineSubsystem* s) { std::erase(W().subsystems, s); }
const EngineConfig& Engine::config() { return W().config; }

const std::vector<std::string>& SceneManager::Registry() {
  static const std::vector<std::string> names = {"MainMenu",       "GamePlay",       "GamePlay_stunt", "taxi",
                                                 "SuvivalMode",    "TimeAttackMode", "LoopCountMode"};
  return names;
}
// The match is exact, including upper and lower case.
bool SceneManager::IsRegistered(std::string_view name) {
  for (const std::string& n : Registry())
    if (n == name) return true;
  return false;
}
// A delay of 0 frames makes the load due at the next ApplyLoads, which is the end of the current
// frame if called from a hook.
void SceneManager::LoadScene(std::string_view name) { World::RequestLoad(name, nullptr, 0); }
// The caller and the queued request share the progress object. For an unknown name it comes back
// already done and failed.
std::shared_ptr<const AsyncLoad> SceneManager::LoadSceneAsync(std::string_view name) {
  auto progress = std::make_shared<AsyncLoad>();
  progress->scene = std::string(name);
  World::RequestLoad(name, progress, kBackgroundLoadFrames);
  return progress;
}
// Empty before the first Init, when there is no active scene.
std::string SceneManager::activeSceneName() { return W().active ? W().active->name : std::string(); }
// The persistent scene comes first, so pause and quit hooks reach its objects before those of the
// active scene.
std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> out;
  if (W().persistent) out.push_back(W().persistent.get());
  if (W().active) out.push_back(W().active.get());
  return out;
}
const GameObject* LoadPrefab(std::string_view name) { return World::Prefab(name); }

}  // namespace ql
