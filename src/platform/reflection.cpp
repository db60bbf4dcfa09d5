/*
 * Keeps one process-wide table of component types by name and turns calls named by text into calls
 * of C++ methods. A call finds a live component, looks the method up in that component's TypeInfo,
 * converts the argument to the kind the method declares, and then runs it under the error guard.
 * MethodBinding::Check and CallBinding share the same receiver search and conversion, so a binding
 * is judged at load by the rules that apply when it fires.
 */
#include "platform/reflection.h"

#include <algorithm>
#include <map>

#include "platform/log.h"
#include "platform/world.h"

namespace ql {

// Each phrase describes how a value is written, so it can finish a message to whoever edits the
// file. The switch has no default label, so a compiler that warns about unhandled enumerators
// points here when a kind is added.
const char* FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return "a boolean";
    case FieldKind::Int: return "an integer";
    case FieldKind::Float: return "a number";
    case FieldKind::String: return "a text";
    case FieldKind::Vec2: return "an array of 2 numbers";
    case FieldKind::Vec3: return "an array of 3 numbers";
    case FieldKind::Vec4: return "an array of 4 numbers or a \"#rrggbb[aa]\" colour";
    case FieldKind::Quat: return "Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]";
    case FieldKind::ObjectRef: return "an object path or null";
    case FieldKind::ComponentRef: return "the path of an object with the component, or null";
    case FieldKind::Asset: return "an asset path or null";
    case FieldKind::List: return "an array";
    case FieldKind::Struct: return "an object of named members";
    case FieldKind::Arg: return "an integer, a number, a boolean, a text or null";
    case FieldKind::Enum: return "a name";
  }
  return "?";
}

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "no argument";
    case ArgKind::Int: return "an integer";
    case ArgKind::Float: return "a number";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::String: return "a text";
  }
  return "?";
}

// Returns the first match. Base<B>() puts inherited entries ahead of the type's own, so a name
// registered in both finds the base's entry. The pointer goes into the vector and dies when a
// field is added, so look up only after registration is done.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const MethodInfo& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

namespace types {
namespace {
// Built on first use, because QL_REGISTER_COMPONENT registers from static initialisers in several
// .cpp files, whose order is unspecified. std::less<> lets Find search with a string_view without
// building a string.
std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& Registry() {
  static std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> registry;
  return registry;
}
}  // namespace

const TypeInfo* Find(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second.get();
}

// The map is ordered by name, so the result is too, whatever order the types registered in.
std::vector<const TypeInfo*> All() {
  std::vector<const TypeInfo*> out;
  for (auto& [name, info] : Registry()) out.push_back(info.get());
  return out;
}

TypeInfo& Add(std::unique_ptr<TypeInfo> info) {
  auto& r = Registry();
  // Copied because the log line still needs it after the move: when the key is taken, emplace may
  // already have destroyed the new TypeInfo.
  std::string name = info->name;
  auto [it, inserted] = r.emplace(name, std::move(info));
  if (!inserted) Log::Error(Str("component type '", name, "' is registered twice; keeping the first"));
  return *it->second;
}
}  // namespace types

// On success `out` holds exactly the alternative that `want` names; MethodCallImpl relies on this
// when it reads the argument with std::get. The one conversion between kinds is int to float, so
// 2.5 is refused for an int and true is refused for a number.
bool ConvertArg(const Arg& in, ArgKind want, Arg& out) {
  switch (want) {
    // An argument given to a method that takes none is an error, not ignored.
    case ArgKind::None: out = std::monostate{}; return std::holds_alternative<std::monostate>(in);
    case ArgKind::Int:
      if (auto* i = std::get_if<int>(&in)) { out = *i; return true; }
      return false;
    case ArgKind::Float:
      if (auto* f = std::get_if<float>(&in)) { out = *f; return true; }
      // Lets a file write 3 where 3.0 is meant. Above 2^24 the value may round: 16777217 becomes
      // 16777216.
      if (auto* i = std::get_if<int>(&in)) { out = static_cast<float>(*i); return true; }
      return false;
    case ArgKind::Bool:
      if (auto* b = std::get_if<bool>(&in)) { out = *b; return true; }
      return false;
    case ArgKind::String:
      if (auto* s = std::get_if<std::string>(&in)) { out = *s; return true; }
      return false;
  }
  return false;
}

// True means the call was made, not that the method succeeded: what happens inside the guard is
// not reported back.
bool CallMethod(Component* c, std::string_view method, const Arg& arg) {
  if (!c || !c->alive()) {
    Log::Error(Str("cannot call '", method, "': the component is gone"));
    return false;
  }
  const MethodInfo* m = c->GetType().FindMethod(method);
  if (!m) {
    Log::Error(Str(c->GetType().name, " on ", c->gameObject().path(), " has no operation '", method, "'"));
    return false;
  }
  Arg converted;
  if (!ConvertArg(arg, m->arg, converted)) {
    Log::Error(Str(c->GetType().name, ".", method, " takes ", ArgKindName(m->arg)));
    return false;
  }
  Guarded(c, method, [&] { m->call->Call(c, converted); });
  return true;
}

void MethodBinding::Reflect(StructBuilder<MethodBinding>& s) {
  s.Member("target", &MethodBinding::target);
  s.Member("component", &MethodBinding::component);
  s.Member("method", &MethodBinding::method);
  s.Member("arg", &MethodBinding::arg);
}

namespace {
// The cases are positions in the Arg variant: 0 nothing, 1 int, 2 float, 3 bool, 4 text.
// Reordering Arg means renumbering them. Text is quoted so that "3" and 3 look different; the
// float 2.5 prints as 2.500000.
std::string ArgText(const Arg& a) {
  switch (a.index()) {
    case 1: return std::to_string(std::get<int>(a));
    case 2: return std::to_string(std::get<float>(a));
    case 3: return std::get<bool>(a) ? "true" : "false";
    case 4: return "\"" + std::get<std::string>(a) + "\"";
    default: return "no argument";
  }
}

// The component a binding calls, or null with `why` set.
Component* BindingReceiver(const MethodBinding& b, const MethodInfo*& method, std::string& why) {
  method = nullptr;
  GameObject* target = b.target.get();
  if (!target) {
    why = "the target object is missing or destroyed";
    return nullptr;
  }
  if (b.method.empty()) {
    why = "no operation is named";
    return nullptr;
  }
  // Stays null when the binding names no component, and then a component of any type may answer.
  const TypeInfo* wanted = nullptr;
  if (!b.component.empty()) {
    wanted = types::Find(b.component);
    if (!wanted) {
      why = "there is no component type '" + b.component + "'";
      return nullptr;
    }
  }
  // isInstance is a dynamic_cast, so a binding that names a base type also accepts a derived
  // component. The method is then looked up in the component's own type, not in the named one.
  for (const auto& c : target->components()) {
    if (!c->alive() || (wanted && !wanted->isInstance(c.get()))) continue;
    if (const MethodInfo* m = c->GetType().FindMethod(b.method)) {
      method = m;
      return c.get();
    }
    // With a named type, the first live match settles the search; a second component of that type
    // is not tried.
    if (wanted) {
      why = b.component + " has no operation '" + b.method + "'";
      return nullptr;
    }
  }
  why = target->path() + (wanted ? " has no " + b.component + " component"
                                 : " has no component with an operation '" + b.method + "'");
  return nullptr;
}
}  // namespace

// An empty string means the binding is fine. Nothing is called and nothing is remembered:
// CallBinding searches again each time, since the target or its components may have gone since
// loading.
std::string MethodBinding::Check(const MethodBinding& b) {
  const MethodInfo* m = nullptr;
  std::string why;
  Component* c = BindingReceiver(b, m, why);
  if (!c) return why;
  Arg converted;
  if (!ConvertArg(b.arg, m->arg, converted))
    return c->GetType().name + "." + b.method + " takes " + ArgKindName(m->arg) + ", the binding gives " + ArgText(b.arg);
  return {};
}

bool CallBinding(const MethodBinding& b, std::string_view context) {
  const MethodInfo* m = nullptr;
  std::string why;
  Component* c = BindingReceiver(b, m, why);
  if (!c) {
    Log::Error(Str(context, ": cannot call '", b.method, "': ", why));
    return false;
  }
  Arg converted;
  if (!ConvertArg(b.arg, m->arg, converted)) {
    Log::Error(Str(context, ": ", c->GetType().name, ".", b.method, " takes ", ArgKindName(m->arg), ", the binding gives ",
                   ArgText(b.arg)));
    return false;
  }
  Guarded(c, b.method, [&] { m->call->Call(c, converted); });
  return true;
}

}  // namespace ql
