#pragma once
// ql-internal: game code cannot include this header. A platform header is kept out of the
// game's include path when one of its lines starts with "// ql-internal"; every other one is public.
// Engine internals shared by the platform's own .cpp files (lifecycle, lists, scenes). Game
// code uses object.h, scene_manager.h, time.h and routine.h instead.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/guard.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/scene_manager.h"

namespace ql {

namespace detail {
// A vector borrowed for one call and handed back with its capacity, so that engine steps that
// run every frame do not allocate. A call made from inside another borrows one of its own.
template <class T>
class Scratch {
 public:
  Scratch() {
    auto& spare = Spares();
    if (!spare.empty()) {
      v_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~Scratch() {
    v_.clear();
    Spares().push_back(std::move(v_));
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<T>& operator*() { return v_; }
  std::vector<T>* operator->() { return &v_; }

 private:
  static std::vector<std::vector<T>>& Spares() {
    static auto* spares = new std::vector<std::vector<T>>();  // used until the process ends
    return *spares;
  }
  std::vector<T> v_;
};
}  // namespace detail

namespace detail {
// Every component made with a visibility hook, in creation order; dead ones are dropped by the
// visibility step. Only their objects' renderers are decided each frame.
std::vector<Ref<Component>>& VisibilityListeners();
}  // namespace detail

class World {
 public:
  // Objects and components.
  static Component* NewComponent(GameObject& owner, const TypeInfo& type);
  static void AttachRoot(std::unique_ptr<GameObject> root, Scene* scene);
  static void SetActive(GameObject* o, bool active);
  static void SetEnabled(Component* c, bool on);
  static void DestroyObject(GameObject* o);
  static void DestroyComponent(Component* c);
  static void SetParent(GameObject* o, GameObject* parent, bool worldPositionStays);
  static void AddChild(GameObject* parent, std::unique_ptr<GameObject> child);
  // Awake/OnEnable for every component under `roots` that becomes active, in execution order.
  static void ActivateRoots(const std::vector<GameObject*>& roots) { ActivateRoots(roots.data(), roots.size()); }
  static void ActivateRoots(GameObject* root) { ActivateRoots(&root, 1); }
  static void ActivateRoots(GameObject* const* roots, size_t count);
  static void ActivateComponent(Component* c);
  static void SetParentPointer(GameObject* o, GameObject* parent) {
    o->parent_ = parent;
    o->scene_ = parent ? parent->scene_ : nullptr;
    o->transform_.Invalidate();
  }
  static bool OrderLess(const Component* a, const Component* b);
  // Loader and copier access to a component's state.
  static void SetEnabledFlagUnstaged(Component* c, bool on) { c->enabled_ = on; }
  static void SetActiveFlagUnstaged(GameObject* o, bool on) { o->activeSelf_ = on; }
  static std::vector<std::unique_ptr<GameObject>>& ChildrenOf(GameObject* o) { return o->children_; }

  // Routines and delayed calls.
  static void StartRoutine(Component* owner, Routine::Handle h);
  static void StopRoutines(Component* owner);
  static void AddInvoke(Component* target, std::string_view method, double delay, double repeat);
  static void CancelInvokes(const Component* target, std::string_view method, bool all);
  static bool HasInvoke(const Component* target, std::string_view method);

  // Scenes.
  static Scene* activeScene();
  static Scene* persistentScene();
  static void RequestLoad(std::string_view name, std::shared_ptr<AsyncLoad> progress, int delayFrames);
  static void MakePersistent(GameObject* o);
  static const GameObject* Prefab(std::string_view name);

  // The frame.
  static void Init(const EngineConfig& config);
  static void Shutdown();
  static void Frame(double realSeconds);
  static void Pause(bool paused);

 private:
  friend class Time;
  friend class Engine;
  static void RunStarts();
  static void RunFixedSteps();
  static void RunList(int list, uint32_t hookBit);
  static void MergeList(int list);
  static void AddToList(Component* c, int list);
  static void RemoveFromList(Component* c, int list);
  static void AddToLists(Component* c);
  static void RemoveFromLists(Component* c);
  static void EnableComponent(Component* c);
  static void DisableComponent(Component* c);
  static void CollectActivation(GameObject* o, std::vector<Component*>& out);
  static void Deactivate(GameObject* o);
  static void DestroySubtree(GameObject* o);
  static void RunInvokes();
  static void RunRoutines();
  static bool RoutineReady(const Routine::promise_type& p);
  static void ResumeRoutine(size_t index);
  static void KillRoutine(size_t index);
  static void FlushDestroyed();
  static void ApplyLoads();
  static void SwapScene(const std::string& name, std::vector<std::unique_ptr<GameObject>> roots);
  static void UnloadScene(Scene& scene);
  static void BootServices();
};

// Builds objects from scene and prefab files (scene_loader.cpp). The objects come back staged:
// not in any scene, nothing awake.
struct LoadResult {
  std::vector<std::unique_ptr<GameObject>> roots;
  std::vector<std::string> errors;
};
LoadResult LoadSceneFile(const std::string& sceneName);
LoadResult LoadPrefabFile(const std::string& prefabName);
// Validates every scene and prefab under the assets folder; returns the problems found.
std::vector<std::string> CheckAllAssets();
// Deep copy of a hierarchy with field values and references into it remapped; staged.
std::unique_ptr<GameObject> CloneHierarchy(const GameObject& original);

}  // namespace ql
