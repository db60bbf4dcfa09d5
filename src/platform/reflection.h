#pragma once
// Component types, their fields and their public operations, registered by name. Scene files,
// button bindings, path events, delayed calls and the scenario runner all go through this.
//
// A component class declares QL_COMPONENT(Name) in its body and registers itself in its .cpp:
//
//   QL_REGISTER_COMPONENT(LevelController) {
//     t.Order(-50);
//     t.Field("levelContainer", &LevelController::levelContainer);
//     t.Method("TimeStart", &LevelController::TimeStart);
//   }
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/assets.h"
#include "platform/object.h"

namespace ql {

enum class FieldKind { Bool, Int, Float, String, Vec2, Vec3, Vec4, Quat, ObjectRef, ComponentRef, Asset, List,
                       Struct, Arg, Enum };
const char* FieldKindName(FieldKind kind);

// Describes one C++ value type a field may have, with the operations generic code needs.
struct StructMember;

struct ValueType {
  FieldKind kind;
  std::string_view cppName;
  const TypeInfo& (*refType)() = nullptr;  // ComponentRef: the referenced component type
  AssetKind assetKind = AssetKind::Any;
  Handle (*getHandle)(const void*) = nullptr;
  void (*setHandle)(void*, Handle) = nullptr;
  std::shared_ptr<const Asset> (*getAsset)(const void*) = nullptr;
  bool (*setAsset)(void*, std::shared_ptr<const Asset>) = nullptr;
  const ValueType* elem = nullptr;  // List: the element type
  size_t (*size)(const void*) = nullptr;
  void (*resize)(void*, size_t) = nullptr;
  void* (*at)(void*, size_t) = nullptr;
  void (*copy)(void* dst, const void* src) = nullptr;
  // Struct: the members, in declaration order, and an optional check run once the scene's
  // references are resolved (returns what is wrong, or empty).
  const std::vector<StructMember>* members = nullptr;
  std::string (*check)(const void*) = nullptr;
  // Enum: the value names, index = value, and access to the value as an int.
  const std::vector<std::string>* enumNames = nullptr;
  int (*getInt)(const void*) = nullptr;
  void (*setInt)(void*, int) = nullptr;
};

// An enum field is written by name in scene files. The enum's values must be 0, 1, 2, ... and
// its names are given next to it:  QL_ENUM_NAMES(LightShadows, "none", "hard", "soft")
#define QL_ENUM_NAMES(E, ...)                                                   \
  inline const std::vector<std::string>& EnumNames(E) {                         \
    static const std::vector<std::string> names{__VA_ARGS__};                   \
    return names;                                                               \
  }
template <class E>
concept ReflectedEnum = std::is_enum_v<E> && requires(E e) {
  { EnumNames(e) } -> std::convertible_to<const std::vector<std::string>&>;
};
// The name of an enum value ("?" when out of range), for messages.
template <ReflectedEnum E>
const std::string& EnumName(E value) {
  static const std::string unknown = "?";
  const auto& names = EnumNames(value);
  auto i = static_cast<size_t>(value);
  return i < names.size() ? names[i] : unknown;
}

// A plain value type made of named members, for lists of small records in scene files (button
// bindings, animation clips). The type says what it holds with a static function:
//   struct Clip { std::string name; float length = 1; static void Reflect(StructBuilder<Clip>& s); };
//   void Clip::Reflect(StructBuilder<Clip>& s) { s.Member("name", &Clip::name); ... }
// and may add `static std::string Check(const Clip&)` to validate it after loading.
struct MemberAccess {
  virtual ~MemberAccess() = default;
  virtual void* Get(void* base) const = 0;
};
struct StructMember {
  std::string name;
  const ValueType* type;
  std::shared_ptr<const MemberAccess> access;
  void* Get(void* base) const { return access->Get(base); }
  const void* Get(const void* base) const { return access->Get(const_cast<void*>(base)); }
};
template <class S>
class StructBuilder;
template <class S>
concept ReflectedStruct = requires(StructBuilder<S>& b) { S::Reflect(b); };

template <class M>
struct ValueTraits;  // only the types below may be fields

#define QL_PLAIN_VALUE(T, K) \
  template <>                \
  struct ValueTraits<T> {    \
    static constexpr FieldKind kind = FieldKind::K; \
  };
QL_PLAIN_VALUE(bool, Bool)
QL_PLAIN_VALUE(int, Int)
QL_PLAIN_VALUE(float, Float)
QL_PLAIN_VALUE(std::string, String)
QL_PLAIN_VALUE(glm::vec2, Vec2)
QL_PLAIN_VALUE(glm::vec3, Vec3)
QL_PLAIN_VALUE(glm::vec4, Vec4)
QL_PLAIN_VALUE(glm::quat, Quat)
#undef QL_PLAIN_VALUE
template <>
struct ValueTraits<Ref<GameObject>> {
  static constexpr FieldKind kind = FieldKind::ObjectRef;
};
template <class T>
struct ValueTraits<Ref<T>> {
  static constexpr FieldKind kind = FieldKind::ComponentRef;
};
template <class A>
struct ValueTraits<std::shared_ptr<const A>> {
  static constexpr FieldKind kind = FieldKind::Asset;
};
template <class E>
struct ValueTraits<std::vector<E>> {
  static constexpr FieldKind kind = FieldKind::List;
};
template <class S>
  requires ReflectedStruct<S>
struct ValueTraits<S> {
  static constexpr FieldKind kind = FieldKind::Struct;
};
template <class E>
  requires ReflectedEnum<E>
struct ValueTraits<E> {
  static constexpr FieldKind kind = FieldKind::Enum;
};
// One optional int, float, bool or text: the argument of a bound operation.
using Arg = std::variant<std::monostate, int, float, bool, std::string>;
template <>
struct ValueTraits<Arg> {
  static constexpr FieldKind kind = FieldKind::Arg;
};

template <class M>
const ValueType& ValueTypeOf();

namespace detail {
template <class M>
struct RefInner;
template <class T>
struct RefInner<Ref<T>> {
  using type = T;
};
template <class M>
struct AssetInner;
template <class A>
struct AssetInner<std::shared_ptr<const A>> {
  using type = A;
};
template <class S>
const std::vector<StructMember>& StructMembersOf();
template <class S>
concept CheckedStruct = requires(const S& v) {
  { S::Check(v) } -> std::convertible_to<std::string>;
};

template <class M>
ValueType MakeValueType() {
  ValueType v{};
  v.kind = ValueTraits<M>::kind;
  v.cppName = ShortTypeName<M>();
  v.copy = [](void* d, const void* s) { *static_cast<M*>(d) = *static_cast<const M*>(s); };
  if constexpr (ValueTraits<M>::kind == FieldKind::ObjectRef || ValueTraits<M>::kind == FieldKind::ComponentRef) {
    v.getHandle = [](const void* p) { return static_cast<const M*>(p)->handle(); };
    v.setHandle = [](void* p, Handle h) { *static_cast<M*>(p) = M::FromHandleUnchecked(h); };
    if constexpr (ValueTraits<M>::kind == FieldKind::ComponentRef) {
      v.refType = &RefInner<M>::type::StaticType;
    }
  } else if constexpr (ValueTraits<M>::kind == FieldKind::Asset) {
    using A = typename AssetInner<M>::type;
    v.assetKind = A::kKind;
    v.getAsset = [](const void* p) -> std::shared_ptr<const Asset> { return *static_cast<const M*>(p); };
    v.setAsset = [](void* p, std::shared_ptr<const Asset> a) {
      auto typed = std::dynamic_pointer_cast<const A>(a);
      if (a && !typed) return false;
      *static_cast<M*>(p) = typed;
      return true;
    };
  } else if constexpr (ValueTraits<M>::kind == FieldKind::List) {
    using E = typename M::value_type;
    static_assert(!std::is_same_v<E, bool>, "use std::vector<int> for a list of flags");
    v.elem = &ValueTypeOf<E>();
    v.size = [](const void* p) { return static_cast<const M*>(p)->size(); };
    v.resize = [](void* p, size_t n) { static_cast<M*>(p)->resize(n); };
    v.at = [](void* p, size_t i) -> void* { return &(*static_cast<M*>(p))[i]; };
  } else if constexpr (ValueTraits<M>::kind == FieldKind::Struct) {
    v.members = &StructMembersOf<M>();
    if constexpr (CheckedStruct<M>) v.check = [](const void* p) -> std::string { return M::Check(*static_cast<const M*>(p)); };
  } else if constexpr (ValueTraits<M>::kind == FieldKind::Enum) {
    v.enumNames = &EnumNames(M{});
    v.getInt = [](const void* p) { return static_cast<int>(*static_cast<const M*>(p)); };
    v.setInt = [](void* p, int i) { *static_cast<M*>(p) = static_cast<M>(i); };
  }
  return v;
}

template <class S, class M>
struct MemberAccessImpl final : MemberAccess {
  M S::*member;
  explicit MemberAccessImpl(M S::*m) : member(m) {}
  void* Get(void* base) const override { return &(static_cast<S*>(base)->*member); }
};
}  // namespace detail

template <class S>
class StructBuilder {
 public:
  explicit StructBuilder(std::vector<StructMember>& members) : members_(members) {}
  template <class M>
  StructBuilder& Member(std::string name, M S::*member) {
    members_.push_back({std::move(name), &ValueTypeOf<M>(), std::make_shared<detail::MemberAccessImpl<S, M>>(member)});
    return *this;
  }

 private:
  std::vector<StructMember>& members_;
};

namespace detail {
template <class S>
const std::vector<StructMember>& StructMembersOf() {
  static const std::vector<StructMember> members = [] {
    std::vector<StructMember> m;
    StructBuilder<S> b(m);
    S::Reflect(b);
    return m;
  }();
  return members;
}
}  // namespace detail

template <class M>
const ValueType& ValueTypeOf() {
  static const ValueType type = detail::MakeValueType<M>();
  return type;
}

struct FieldAccess {
  virtual ~FieldAccess() = default;
  virtual void* Get(Component* c) const = 0;
};

struct FieldInfo {
  std::string name;
  const ValueType* type;
  std::shared_ptr<const FieldAccess> access;
  void* Get(Component* c) const { return access->Get(c); }
  const void* Get(const Component* c) const { return access->Get(const_cast<Component*>(c)); }
};

enum class ArgKind { None, Int, Float, Bool, String };
const char* ArgKindName(ArgKind kind);

struct MethodCall {
  virtual ~MethodCall() = default;
  virtual void Call(Component* c, const Arg& arg) const = 0;
};

struct MethodInfo {
  std::string name;
  ArgKind arg;
  std::shared_ptr<const MethodCall> call;
};

struct TypeInfo {
  std::string name;
  int executionOrder = 0;
  uint32_t hooks = 0;
  Component* (*create)() = nullptr;
  bool (*isInstance)(const Component*) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  // Optional: what is wrong with a loaded component's values taken together (a model's node
  // name that the model lacks), or empty. Run when a scene or prefab file has been read.
  std::string (*validate)(const Component&) = nullptr;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
  bool Has(uint32_t h) const { return (hooks & h) != 0; }
};

// The registry of component types.
namespace types {
const TypeInfo* Find(std::string_view name);
std::vector<const TypeInfo*> All();
TypeInfo& Add(std::unique_ptr<TypeInfo> info);
}  // namespace types

// A call of a registered operation set up in a scene file (a button's click, a path event):
//   {"target": "/Canvas/Menu", "component": "MainMenuController", "method": "PlayButtonClicked", "arg": 3}
// With no component, the first component of the target that has the operation is called.
struct MethodBinding {
  Ref<GameObject> target;
  std::string component;
  std::string method;
  Arg arg;
  static void Reflect(StructBuilder<MethodBinding>& s);
  // Load-time validation: the target has such a component and operation, and the argument fits.
  static std::string Check(const MethodBinding& b);
};
// Calls the bound operation with the engine's error guard; a gone target, a missing component or
// operation, or an argument that does not fit is logged (naming `context`) and nothing is called.
bool CallBinding(const MethodBinding& b, std::string_view context);

// Converts an Arg to what a method wants; false when it cannot (text to number, say).
bool ConvertArg(const Arg& in, ArgKind want, Arg& out);
// Calls a registered operation by name with the engine's error guard; false if it is unknown
// or the argument does not fit (both logged).
bool CallMethod(Component* c, std::string_view method, const Arg& arg = {});

namespace detail {
template <class A>
struct ArgOf {
  static constexpr ArgKind kind = ArgKind::None;
};
template <>
struct ArgOf<int> {
  static constexpr ArgKind kind = ArgKind::Int;
};
template <>
struct ArgOf<float> {
  static constexpr ArgKind kind = ArgKind::Float;
};
template <>
struct ArgOf<bool> {
  static constexpr ArgKind kind = ArgKind::Bool;
};
template <>
struct ArgOf<std::string> {
  static constexpr ArgKind kind = ArgKind::String;
};

template <class... A>
struct FirstArg {
  using type = void;
};
template <class A>
struct FirstArg<A> {
  using type = std::decay_t<A>;
};

template <class C, class M>
struct FieldAccessImpl final : FieldAccess {
  M C::*member;
  explicit FieldAccessImpl(M C::*m) : member(m) {}
  void* Get(Component* c) const override { return &(static_cast<C*>(c)->*member); }
};

template <class C, class R, class... A>
struct MethodCallImpl final : MethodCall {
  R (C::*fn)(A...);
  explicit MethodCallImpl(R (C::*f)(A...)) : fn(f) {}
  void Call(Component* c, const Arg& arg) const override {
    C* self = static_cast<C*>(c);
    if constexpr (sizeof...(A) == 0) {
      (void)arg;
      (self->*fn)();
    } else {
      using P = typename FirstArg<A...>::type;
      (self->*fn)(std::get<P>(arg));
    }
  }
};

template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t m = 0;
#define QL_HOOK(H) \
  if constexpr (!std::is_same_v<decltype(&T::H), decltype(&Component::H)>) m |= hook::H;
  QL_HOOK(Awake)
  QL_HOOK(OnEnable)
  QL_HOOK(Start)
  QL_HOOK(Update)
  QL_HOOK(LateUpdate)
  QL_HOOK(FixedUpdate)
  QL_HOOK(OnDisable)
  QL_HOOK(OnDestroy)
  QL_HOOK(OnTriggerEnter)
  QL_HOOK(OnTriggerStay)
  QL_HOOK(OnTriggerExit)
  QL_HOOK(OnCollisionEnter)
  QL_HOOK(OnBecameVisible)
  QL_HOOK(OnBecameInvisible)
  QL_HOOK(OnAnimatorIK)
  QL_HOOK(OnApplicationPause)
  QL_HOOK(OnApplicationQuit)
#undef QL_HOOK
  return m;
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  // Lower runs first, for every hook; default 0.
  TypeBuilder& Order(int order) {
    info_.executionOrder = order;
    return *this;
  }
  template <class C, class M>
  TypeBuilder& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back({std::move(name), &ValueTypeOf<M>(),
                            std::make_shared<detail::FieldAccessImpl<C, M>>(member)});
    return *this;
  }
  template <class C, class R, class... A>
  TypeBuilder& Method(std::string name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "operations take no argument or one");
    ArgKind kind = ArgKind::None;
    if constexpr (sizeof...(A) == 1) {
      using P = typename detail::FirstArg<A...>::type;
      kind = detail::ArgOf<P>::kind;
      static_assert(detail::ArgOf<P>::kind != ArgKind::None,
                    "the argument must be int, float, bool or text");
    }
    info_.methods.push_back({std::move(name), kind, std::make_shared<detail::MethodCallImpl<C, R, A...>>(fn)});
    return *this;
  }
  // Checks a component once its file is loaded; `fn` gets a component of this type.
  TypeBuilder& Validate(std::string (*fn)(const Component&)) {
    info_.validate = fn;
    return *this;
  }
  // Takes over every field and operation a registered base class has.
  template <class B>
  TypeBuilder& Base() {
    const TypeInfo& b = B::StaticType();
    info_.fields.insert(info_.fields.begin(), b.fields.begin(), b.fields.end());
    info_.methods.insert(info_.methods.begin(), b.methods.begin(), b.methods.end());
    if (info_.executionOrder == 0) info_.executionOrder = b.executionOrder;
    return *this;
  }

 private:
  TypeInfo& info_;
};

namespace detail {
template <class T>
TypeInfo& RegisterType(std::string_view name, void (*bind)(TypeBuilder<T>&)) {
  auto info = std::make_unique<TypeInfo>();
  info->name = std::string(name);
  info->hooks = HookMaskOf<T>();
  if constexpr (!std::is_abstract_v<T>) info->create = []() -> Component* { return new T(); };
  info->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
  TypeInfo& ref = types::Add(std::move(info));
  TypeBuilder<T> builder(ref);
  bind(builder);
  return ref;
}
}  // namespace detail

}  // namespace ql

#define QL_COMPONENT(T)                                                         \
 public:                                                                        \
  static const ::ql::TypeInfo& StaticType();                                    \
  const ::ql::TypeInfo& GetType() const override { return StaticType(); }       \
  static void Bind(::ql::TypeBuilder<T>& t);                                    \
                                                                                \
 private:

#define QL_REGISTER_COMPONENT(T)                                                \
  const ::ql::TypeInfo& T::StaticType() {                                       \
    static const ::ql::TypeInfo& info = ::ql::detail::RegisterType<T>(#T, &T::Bind); \
    return info;                                                                \
  }                                                                             \
  [[maybe_unused]] static const ::ql::TypeInfo& ql_registered_##T = T::StaticType(); \
  void T::Bind([[maybe_unused]] ::ql::TypeBuilder<T>& t)
