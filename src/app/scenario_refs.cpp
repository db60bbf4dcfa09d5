/*
 * Turns the texts a scenario uses for objects, types and fields into the live things they name,
 * and compares field values with expected JSON. ResolveObject reads the first character to choose
 * between a path, a name, a tag and a type, then Descend follows what remains of the path. Lookups
 * that find nothing throw StepError with names from Suggest, so callers get live references and
 * need no null checks. For comparisons, a stored value is first written as JSON and FieldMatches
 * then walks it beside the expected one, with NearlyEqual deciding the plain values.
 */
#include "app/scenario_refs.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "platform/assets.h"
#include "platform/field_json.h"
#include "platform/log.h"
#include "platform/names.h"
#include "platform/scene_manager.h"

namespace ql::scenario {
namespace {

constexpr double kTolerance = 0.0001;

// Every object of the loaded scenes, depth first in scene order; `visit` returns true to stop.
GameObject* Walk(bool includeInactive, const std::function<bool(GameObject&)>& visit) {
  // A parent is visited before its children. An object that is dead, or inactive when only active
  // ones are wanted, is skipped together with everything below it.
  std::function<GameObject*(GameObject&)> walk = [&](GameObject& g) -> GameObject* {
    if (!g.alive() || (!includeInactive && !g.activeInHierarchy())) return nullptr;
    if (visit(g)) return &g;
    for (size_t i = 0; i < g.childCount(); ++i)
      if (GameObject* c = g.childPtr(i))
        if (GameObject* found = walk(*c)) return found;
    return nullptr;
  };
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& root : s->roots)
      if (GameObject* found = walk(*root)) return found;
  return nullptr;
}

// The visitor answers false each time, so the walk never stops early and gathers all the names.
// They are used for suggestions in error messages.
std::vector<std::string> ObjectNames(bool activeOnly) {
  std::vector<std::string> names;
  Walk(!activeOnly, [&](GameObject& g) {
    names.push_back(g.name);
    return false;
  });
  return names;
}

// A null parent stands for the top level, so the names are those of the live roots of all loaded
// scenes.
std::vector<std::string> ChildNames(const GameObject* parent) {
  std::vector<std::string> names;
  if (parent) {
    for (size_t i = 0; i < parent->childCount(); ++i)
      if (GameObject* c = parent->childPtr(i); c && c->alive()) names.push_back(c->name);
  } else {
    for (Scene* s : SceneManager::LoadedScenes())
      for (auto& r : s->roots)
        if (r->alive()) names.push_back(r->name);
  }
  return names;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

size_t ParseIndex(std::string_view s) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for size_t gives the largest value, which the callers' range checks then
  // refuse like any other index past the end.
  if (ec != std::errc() || end != s.data() + s.size()) return std::numeric_limits<size_t>::max();
  return value;
}

std::string Where(const GameObject* o) { return o ? o->path() : std::string("the scene roots"); }

// Follows /segment steps from `from` (null: the scene roots); digits are child indices.
GameObject& Descend(GameObject* from, std::string_view rest, std::string_view ref) {
  GameObject* cur = from;
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view seg = rest.substr(pos, end - pos);
    // Moves past the slash before the empty test, so leading, doubled and trailing slashes are
    // skipped: "/A//B/" leads to the same object as "/A/B".
    pos = end + 1;
    if (seg.empty()) continue;
    GameObject* next = nullptr;
    // Digits are an index only below an object. At the top level there is no parent to count in,
    // so "/0" looks for a root named "0".
    if (cur && AllDigits(seg)) {
      const size_t i = ParseIndex(seg);
      // The index is compared with the count before the child is fetched, so one past the end ends
      // in the message below.
      next = i < cur->childCount() ? cur->childPtr(i) : nullptr;
      if (!next || !next->alive())
        throw StepError(Str("unknown object '", ref, "': ", cur->path(), " has ", cur->childCount(),
                            " children, so no child ", seg));
    } else {
      if (cur) {
        // Stops at the first live child of that name, so of several siblings with one name only
        // the first can be reached this way; the others need their index.
        for (size_t i = 0; i < cur->childCount() && !next; ++i)
          if (GameObject* c = cur->childPtr(i); c && c->alive() && c->name == seg) next = c;
      } else {
        for (Scene* s : SceneManager::LoadedScenes())
          for (auto& r : s->roots)
            if (!next && r->alive() && r->name == seg) next = r.get();
      }
      if (!next)
        throw StepError(Str("unknown object '", ref, "': ", Where(cur), " has no child '", seg, "'; ",
                            Suggest(seg, ChildNames(cur), cur ? "children" : "roots")));
    }
    cur = next;
  }
  // Still null only when the path started at the roots and held no segment at all, as in "//".
  if (!cur) throw StepError(Str("unknown object '", ref, "': the path names no object"));
  return *cur;
}

// Expects a type that passed IsReference, as the casts rely on the kind: an object reference gives
// the object itself, any other the object its component sits on. A handle that no longer resolves
// gives null.
GameObject* ObjectOfHandle(const ValueType& type, const void* value) {
  const Handle h = type.getHandle(value);
  Object* o = ResolveHandle(h);
  if (!o) return nullptr;
  if (type.kind == FieldKind::ObjectRef) return static_cast<GameObject*>(o);
  return &static_cast<Component*>(o)->gameObject();
}

bool IsReference(const ValueType& t) { return t.kind == FieldKind::ObjectRef || t.kind == FieldKind::ComponentRef; }

// Type, Type.field or Type.field[i], as the start of an object reference.
GameObject& ResolveTypeHead(std::string_view head, std::string_view ref) {
  const size_t dot = head.find('.');
  const TypeInfo& type = ResolveType(head.substr(0, dot));
  Component& first = FirstComponentOf(type);
  if (dot == std::string_view::npos) return first.gameObject();

  std::string_view fieldName = head.substr(dot + 1);
  std::string_view index;
  if (size_t open = fieldName.find('['); open != std::string_view::npos) {
    if (fieldName.back() != ']')
      throw StepError(Str("bad object reference '", ref, "': an element is written field[i]"));
    // Cuts out what lies between the brackets: in "stops[2]" the bracket is at 5 and the length is
    // 8, so one character, "2", is taken.
    index = fieldName.substr(open + 1, fieldName.size() - open - 2);
    fieldName = fieldName.substr(0, open);
    // Also refuses "stops[]", so from here on an empty `index` can only mean that no brackets were
    // written.
    if (!AllDigits(index))
      throw StepError(Str("bad object reference '", ref, "': the element index '", index, "' is not a number"));
  }
  const FieldInfo* field = type.FindField(fieldName);
  if (!field) {
    std::vector<std::string> names;
    for (const FieldInfo& f : type.fields) names.push_back(f.name);
    throw StepError(Str("unknown field '", fieldName, "' of ", type.name, "; ", Suggest(fieldName, names, "fields")));
  }
  const ValueType* vt = field->type;
  const void* value = field->Get(&first);
  const std::string full = Str(type.name, ".", fieldName);
  if (vt->kind == FieldKind::List) {
    if (index.empty()) throw StepError(Str(full, " is a list; pick an element with ", full, "[i]"));
    if (!IsReference(*vt->elem)) throw StepError(Str(full, " is a list of values, not of objects"));
    const size_t i = ParseIndex(index);
    const size_t n = vt->size(value);
    if (i >= n) throw StepError(Str("unknown object '", ref, "': ", full, " has ", n, " elements, so no element ", index));
    // From here `value` and `vt` describe the element, so the checks below serve list elements and
    // plain fields alike. The cast only satisfies the signature of `at`; nothing is written
    // through the pointer.
    value = vt->at(const_cast<void*>(value), i);
    vt = vt->elem;
  } else if (!index.empty()) {
    throw StepError(Str(full, " is not a list, so it has no element [", index, "]"));
  }
  if (!IsReference(*vt)) throw StepError(Str(full, " holds ", FieldKindName(vt->kind), ", not an object"));
  GameObject* target = ObjectOfHandle(*vt, value);
  // A reference may be unset or point to something destroyed, and both end the step here.
  if (!target || !target->alive()) throw StepError(Str("unknown object '", ref, "': ", head, " refers to no live object"));
  return *target;
}

[[noreturn]] void WrongType(const ValueType& t, const Json& json, std::string_view what) {
  std::string got = json.dump();
  // Keeps the quoted value to 40 characters, 37 of its own and three dots.
  if (got.size() > 40) got = got.substr(0, 37) + "...";
  throw StepError(Str(what, ": expected ", FieldKindName(t.kind), ", got ", got));
}

}  // namespace

// Builds the tail of an error message: close matches when CloseNames finds some, otherwise a list
// of what exists. The list stops at 12 names, so 15 names end in "and 3 more". Takes `names` by
// value because it sorts them.
std::string Suggest(std::string_view wanted, std::vector<std::string> names, std::string_view what) {
  std::sort(names.begin(), names.end());
  // std::unique drops only neighbouring duplicates, which is why the sort comes first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) return Str("there are no ", what);
  std::string close = CloseNames(wanted, names);
  if (!close.empty()) return close;
  std::string out = Str(what, " are: ");
  const size_t shown = std::min<size_t>(names.size(), 12);
  for (size_t i = 0; i < shown; ++i) out += Str(i ? ", '" : "'", names[i], "'");
  if (shown < names.size()) out += Str(" and ", names.size() - shown, " more");
  return out;
}

// The forms differ in what they can reach: "#" and "@" start from active objects only, while a
// path from the roots also leads to inactive ones. When several objects fit, the first in scene
// order is taken.
GameObject& ResolveObject(std::string_view ref) {
  if (ref.empty() || ref == "/" || ref == "#" || ref == "@")
    throw StepError(Str("bad object reference '", ref, "': write /Root/Child, #Name, @Tag, Type or Type.field"));
  if (ref[0] == '/') return Descend(nullptr, ref, ref);
  if (ref[0] == '#') {
    const std::string_view name = ref.substr(1);
    if (GameObject* g = Walk(false, [&](GameObject& o) { return o.name == name; })) return *g;
    // A name may itself hold a slash; only when no object has the whole name is it a path.
    if (size_t slash = name.find('/'); slash != std::string_view::npos) {
      // For "#Pump/Light" the search is now for an active "Pump", and "/Light" is followed from
      // there.
      const std::string_view first = name.substr(0, slash);
      if (GameObject* g = Walk(false, [&](GameObject& o) { return o.name == first; }))
        return Descend(g, name.substr(slash), ref);
    }
    throw StepError(Str("unknown object '", ref, "': no active object is named '", name, "'; ",
                        Suggest(name, ObjectNames(true), "active objects")));
  }
  // Splits "Depot.stops[2]/Sign" into the head "Depot.stops[2]" and the rest "/Sign". Without a
  // slash the rest is empty and Descend returns its starting object.
  const size_t slash = ref.find('/');
  const std::string_view head = ref.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : ref.substr(slash);
  if (ref[0] == '@') {
    const std::string_view tag = head.substr(1);
    GameObject* g = Walk(false, [&](GameObject& o) { return o.tag == tag; });
    if (!g) {
      std::vector<std::string> tags;
      Walk(false, [&](GameObject& o) {
        tags.push_back(o.tag);
        return false;
      });
      throw StepError(Str("unknown object '", ref, "': no active object is tagged '", tag, "'; ",
                          Suggest(tag, tags, "tags of active objects")));
    }
    return Descend(g, rest, ref);
  }
  const std::string_view typeName = head.substr(0, head.find('.'));
  // Catches an object's name written without "#". Inactive objects are searched too, since this
  // only words the error; a word that is neither type nor object gets its message from
  // ResolveType.
  if (!types::Find(typeName) && Walk(true, [&](GameObject& o) { return o.name == typeName; }))
    throw StepError(Str("unknown type '", typeName, "'; for the object of that name write '#", typeName, "' or its path"));
  return Descend(&ResolveTypeHead(head, ref), rest, ref);
}

const TypeInfo& ResolveType(std::string_view name) {
  if (const TypeInfo* t = types::Find(name)) return *t;
  std::vector<std::string> names;
  for (const TypeInfo* t : types::All()) names.push_back(t->name);
  throw StepError(Str("unknown type '", name, "'; ", Suggest(name, names, "types")));
}

Component& FirstComponentOf(const TypeInfo& type) {
  if (Component* c = FindComponentOfType(type, true)) return *c;
  throw StepError(Str("no ", type.name, " in the loaded scenes (scene '", SceneManager::activeSceneName(), "')"));
}

// Returns the first live component that is an instance of `type`. `ref` is used only in the
// message, to show what the scenario wrote.
Component& ComponentOn(GameObject& object, const TypeInfo& type, std::string_view ref) {
  for (const auto& c : object.components())
    if (c->alive() && type.isInstance(c.get())) return *c;
  std::vector<std::string> names;
  for (const auto& c : object.components())
    if (c->alive()) names.push_back(c->GetType().name);
  throw StepError(Str(ref, " (", object.path(), ") has no ", type.name, "; ",
                      names.empty() ? std::string("it has no components") : Suggest(type.name, names, "its components")));
}

FieldTarget ResolveField(std::string_view fieldRef) {
  const size_t dot = fieldRef.find('.');
  // Needs text on both sides of the first dot, so "Depot", ".stops" and "Depot." are all refused.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == fieldRef.size())
    throw StepError(Str("bad field '", fieldRef, "': write Type.field"));
  const TypeInfo& type = ResolveType(fieldRef.substr(0, dot));
  const std::string_view name = fieldRef.substr(dot + 1);
  const FieldInfo* field = type.FindField(name);
  if (!field) {
    std::vector<std::string> names;
    for (const FieldInfo& f : type.fields) names.push_back(f.name);
    throw StepError(Str("unknown field '", name, "' of ", type.name, "; ", Suggest(name, names, "fields")));
  }
  // Points at a component of the running scene, so the result must not be kept beyond that
  // component's life.
  return {&FirstComponentOf(type), field};
}

namespace {
// A scenario runs against the live game: references resolve at once, by the scenario's own
// reference syntax, and the first value that does not fit ends the step.
class ScenarioReader final : public FieldReader {
 public:
  // An object field gets the handle of the object named. A component field gets the handle of the
  // matching component on it, and having none ends the step.
  void Reference(const ValueType& type, void* value, const std::string& text, const std::string&) override {
    GameObject& target = ResolveObject(text);
    if (type.kind == FieldKind::ObjectRef) type.setHandle(value, target.handle());
    else type.setHandle(value, ComponentOn(target, type.refType(), text).handle());
  }
  // Throws, so the read stops at the first bad value; the text says where, such as
  // "Depot.stops[2]: " and then the message.
  void Fail(const std::string& where, const std::string& message) override { throw StepError(Str(where, ": ", message)); }
  std::string Member(const std::string& where, std::string_view name) const override { return Str(where, ".", name); }
  std::string Element(const std::string& where, size_t index) const override { return Str(where, "[", index, "]"); }
};
}  // namespace

Json FieldToJson(const ValueType& t, const void* p) { return WriteField<Json>(t, p); }

void JsonToField(const ValueType& t, void* p, const Json& json, std::string_view what) {
  ScenarioReader reader;
  ReadField(t, p, json, std::string(what), reader);
}

namespace {
// Reads a value into a real T and writes it out again. That brings the forms a scenario may use
// into the one form in which stored values are written, so the two can be compared number by
// number.
template <class T>
Json Through(const Json& value, std::string_view what) {
  T v{};
  JsonToField(ValueTypeOf<T>(), &v, value, what);
  return FieldToJson(ValueTypeOf<T>(), &v);
}
}  // namespace

// Keeps two outcomes apart: an expected value of the wrong type throws and ends the scenario,
// while a value that merely differs returns false and is a failed check. `actual` is expected in
// the form FieldToJson writes for `t`.
bool FieldMatches(const ValueType& t, const Json& expected, const Json& actual, std::string_view what) {
  switch (t.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: {
      if (expected.is_null()) return actual.is_null();
      if (!expected.is_string()) WrongType(t, expected, what);
      const std::string ref = expected.get<std::string>();
      // A path is compared as written, so expecting a reference to something gone still reads.
      if (ref.starts_with("/")) return actual.is_string() && actual.get<std::string>() == ref;
      // Other forms are resolved at this moment and compared by path, so "#Name" must name an
      // active object or the step ends with an error.
      return actual.is_string() && actual.get<std::string>() == ResolveObject(ref).path();
    }
    case FieldKind::List: {
      if (!expected.is_array()) WrongType(t, expected, what);
      if (expected.size() != actual.size()) return false;
      for (size_t i = 0; i < expected.size(); ++i)
        if (!FieldMatches(*t.elem, expected[i], actual[i], Str(what, "[", i, "]"))) return false;
      return true;
    }
    case FieldKind::Struct: {
      if (!expected.is_object()) WrongType(t, expected, what);
      // Only the members the scenario mentions are compared, so it can check one member and leave
      // out the rest.
      for (auto it = expected.begin(); it != expected.end(); ++it) {
        const StructMember* m = nullptr;
        for (const StructMember& candidate : *t.members)
          if (candidate.name == it.key()) m = &candidate;
        if (!m) throw StepError(Str(what, " has no member '", it.key(), "'"));
        // Indexing a const Json does not add a missing key, so `actual` has to hold this member
        // already.
        if (!FieldMatches(*m->type, it.value(), actual[it.key()], Str(what, ".", it.key()))) return false;
      }
      return true;
    }
    case FieldKind::Bool:
      if (!expected.is_boolean()) WrongType(t, expected, what);
      break;
    case FieldKind::Int:
    case FieldKind::Float:
      // Either kind of number will do, so an int field holding 3 matches an expected 3.0 in the
      // comparison at the end.
      if (!expected.is_number()) WrongType(t, expected, what);
      break;
    case FieldKind::String:
      if (!expected.is_string()) WrongType(t, expected, what);
      break;
    // Read as a scene file would write them (Euler angles, "#rrggbb"), compared as stored.
    case FieldKind::Vec2: return NearlyEqual(Through<glm::vec2>(expected, what), actual);
    case FieldKind::Vec3: return NearlyEqual(Through<glm::vec3>(expected, what), actual);
    case FieldKind::Vec4: return NearlyEqual(Through<glm::vec4>(expected, what), actual);
    case FieldKind::Quat: {
      // q and -q are the same rotation.
      const Json q = Through<glm::quat>(expected, what);
      Json negated = Json::array();
      for (const Json& e : q) negated.push_back(-e.get<double>());
      return NearlyEqual(q, actual) || NearlyEqual(negated, actual);
    }
    case FieldKind::Asset:
      if (!expected.is_null() && !expected.is_string()) WrongType(t, expected, what);
      break;
    case FieldKind::Enum: {
      const auto& names = *t.enumNames;
      // Checked against the list first, so a misspelt name ends the step with suggestions and is
      // not mistaken for a failed check.
      if (!expected.is_string() || std::find(names.begin(), names.end(), expected.get<std::string>()) == names.end())
        throw StepError(Str(what, " is expected as one of its names, got ", expected.dump(), "; ",
                            Suggest(expected.is_string() ? expected.get<std::string>() : "", names, "the names")));
      break;
    }
    case FieldKind::Arg:
      break;
  }
  return NearlyEqual(expected, actual);
}

// Numbers are compared as doubles whatever their kind, and arrays and objects element by element
// with the same tolerance. Values of different kinds, such as 1 and "1", fall through to plain
// equality and differ.
bool NearlyEqual(const Json& a, const Json& b) {
  // The small extra absorbs rounding in the subtraction: 1.0001 - 1.0 comes out slightly above
  // 0.0001 in doubles and should still match.
  if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) <= kTolerance + 1e-9;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!NearlyEqual(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding each key of `a` in `b` proves that both have the same keys; their
    // order does not matter.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !NearlyEqual(it.value(), b[it.key()])) return false;
    return true;
  }
  return a == b;
}

Json FloatJson(float value) {
  // JSON has no number for infinity or NaN, so these become texts and are compared as such.
  if (!std::isfinite(value)) return Str(value);
  // Widening the float directly would show its rounding: 0.1f as a double is 0.10000000149011612.
  return ShortestDouble(value);
}

// Worded to follow "got" in the error messages, with the article included; for an array the length
// is given as well.
std::string JsonKindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number with a point";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return Str("an array of ", value.size());
    case Json::value_t::object: return "an object";
    default: return "something else";
  }
}

}  // namespace ql::scenario
