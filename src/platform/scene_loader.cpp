// Scene and prefab files: strict JSON that explains itself. Every problem names the file, the
// JSON path of the value and what was expected; a file with problems builds nothing.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/button_check.h"
#include "platform/field_json.h"
#include "platform/json_file.h"
#include "platform/log.h"
#include "platform/names.h"
#include "platform/world.h"

namespace ql {
namespace {

using json = nlohmann::json;

// A reference read as text, waiting for the whole tree to exist. `target` points into the
// component's own storage, so that storage must not move before ResolveRefs writes the handle
// there. `owner` is where a relative path starts.
struct PendingRef {
  GameObject* owner;
  const ValueType* type;
  void* target;
  std::string path;
  std::string where;  // "file: /json/path"
  const void* field = nullptr;  // the component field the value sits in
};

// A record value to validate once references are resolved (a button binding's operation, say).
struct PendingCheck {
  // As with a pending reference, the value is read later through a raw pointer, so it has to stay
  // where it is until RunChecks.
  const ValueType* type;
  const void* target;
  std::string where;
  const void* field = nullptr;
};

// A component whose type checks its values together, once the whole file is in.
struct PendingValidation {
  const Component* component;
  std::string where;
};

// The state of one load, handed down through the whole recursive build. Parsing fills the three
// pending lists and nothing reads them back until the tree stands. `errors` points at the result's
// own list, and a single entry there makes the loader discard what it built.
struct LoadContext {
  std::vector<std::string>* errors;
  std::vector<PendingRef> refs;
  std::vector<PendingCheck> checks;
  std::vector<PendingValidation> validations;
  const void* field = nullptr;  // the component field being parsed
  // Names of the prefabs being built right now, outermost first. Meeting a name that is already
  // here means a cycle.
  std::vector<std::string> prefabStack;
  // By prefab name, so ten instances of one prefab parse its file once.
  std::map<std::string, json> prefabCache;
};

// The file that a JSON path belongs to. It changes when the build enters a prefab, so an error
// inside the prefab names the prefab's file and not the scene that placed it.
struct FileScope {
  std::string file;
};

// The document's root has an empty path and is shown as "/"; deeper values read like "file:
// /objects/0/name". RunChecks compares errors by this text, so its form matters beyond display.
std::string Where(const FileScope& f, const std::string& jpath) { return f.file + ": " + (jpath.empty() ? "/" : jpath); }

void Fail(LoadContext& ctx, const FileScope& f, const std::string& jpath, const std::string& message) {
  // Keys and values come from the file and may be huge: keep the message readable.
  ctx.errors->push_back(CutForLog(Where(f, jpath), 400) + ": " + CutForLog(message, 600));
}

std::string Describe(const json& j) {
  std::string s = j.dump();
  // Text of 40 characters passes whole; 41 or more become 37 plus three dots, 40 again.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

}  // namespace

namespace {

bool ParseFile(const std::string& file, json& out, std::string& error) { return ReadJsonFile(file, out, error); }

// References in a file point at objects that may not be built yet; they are resolved once the
// whole file is, and records with a check are validated after that.
class LoaderReader final : public FieldReader {
 public:
  // `owner` may be null: transform values are read with no owner, as positions, rotations and
  // scales hold no references.
  LoaderReader(LoadContext& ctx, GameObject* owner) : ctx_(ctx), owner_(owner) {}
  void Reference(const ValueType& type, void* value, const std::string& text, const std::string& where) override {
    // Nothing is looked up here. The field address recorded with the entry is what lets a later
    // override find and withdraw it.
    ctx_.refs.push_back({owner_, &type, value, text, where, ctx_.field});
  }
  void Record(const ValueType& type, void* value, const std::string& where) override {
    ctx_.checks.push_back({&type, value, where, ctx_.field});
  }
  // `where` already carries the file name, because ParseValue passes the text composed by Where.
  void Fail(const std::string& where, const std::string& message) override { ctx_.errors->push_back(where + ": " + message); }

 private:
  LoadContext& ctx_;
  GameObject* owner_;
};

void ParseValue(LoadContext& ctx, const FileScope& f, const std::string& jpath, const ValueType& vt,
                const json& j, void* target, GameObject* owner) {
  LoaderReader reader(ctx, owner);
  ReadField(vt, target, j, Where(f, jpath), reader);
}

std::vector<std::string> Keys(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Reports each unknown key and carries on, so one load shows all of an object's misspellings. The
// callers here ignore the result, since the recorded errors already doom the load. `j` must be an
// object, as it.key() has no meaning for an array.
bool CheckKeys(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& j,
               const std::vector<std::string>& allowed) {
  bool ok = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      Fail(ctx, f, jpath + "/" + it.key(), "unknown key '" + it.key() + "'; " + CloseNames(it.key(), allowed));
      ok = false;
    }
  }
  return ok;
}

// A key that is absent leaves that part of the transform alone. This is what lets a prefab
// instance give just a position and keep the rotation and scale from the prefab.
void ParseTransform(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& j, Transform& t) {
  if (!j.is_object()) return Fail(ctx, f, jpath, "expected an object with position, rotation and scale");
  CheckKeys(ctx, f, jpath, j, Keys({"position", "rotation", "scale"}));
  if (j.contains("position")) {
    glm::vec3 p;
    ParseValue(ctx, f, jpath + "/position", ValueTypeOf<glm::vec3>(), j["position"], &p, nullptr);
    t.SetLocalPosition(p);
  }
  if (j.contains("rotation")) {
    // glm's constructor takes w first, so this is the identity rotation.
    glm::quat q(1, 0, 0, 0);
    ParseValue(ctx, f, jpath + "/rotation", ValueTypeOf<glm::quat>(), j["rotation"], &q, nullptr);
    t.SetLocalRotation(q);
  }
  if (j.contains("scale")) {
    glm::vec3 s(1.0f);
    ParseValue(ctx, f, jpath + "/scale", ValueTypeOf<glm::vec3>(), j["scale"], &s, nullptr);
    t.SetLocalScale(s);
  }
}

std::vector<std::string> TypeNames() {
  std::vector<std::string> names;
  for (const TypeInfo* t : types::All()) names.push_back(t->name);
  return names;
}

std::vector<std::string> FieldNames(const TypeInfo& t) {
  std::vector<std::string> names;
  for (const FieldInfo& fi : t.fields) names.push_back(fi.name);
  return names;
}

// `overriding`: the component's fields were read before, from its prefab.
void ParseFields(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& fields,
                 Component* c, GameObject* owner, bool overriding) {
  if (!fields.is_object()) return Fail(ctx, f, jpath, "expected an object of field values");
  const TypeInfo& type = c->GetType();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    // An unknown field is reported and skipped, and the remaining fields are still read, so their
    // mistakes show up in the same run.
    const FieldInfo* fi = type.FindField(it.key());
    std::string fpath = jpath + "/" + it.key();
    if (!fi) {
      std::string hint = CloseNames(it.key(), FieldNames(type));
      Fail(ctx, f, fpath, type.name + " has no field '" + it.key() + "'" + (hint.empty() ? "" : "; " + hint));
      continue;
    }
    // A prefab override replaces the whole value: what the prefab's own value left pending
    // points into storage the new value may free (a list that grows). A new component has
    // nothing pending, and looking would cost a pass over everything pending per field.
    void* field = fi->Get(c);
    if (overriding) {
      // The address identifies both the component and the field. Entries from deep inside a value,
      // such as one element of a list, carry the address of the outer field too, so one comparison
      // removes them together.
      std::erase_if(ctx.refs, [&](const PendingRef& r) { return r.field == field; });
      std::erase_if(ctx.checks, [&](const PendingCheck& k) { return k.field == field; });
    }
    // Set around the parse so that whatever the value queues, at any depth, is tagged with this
    // field. Cleared afterwards so that values read outside a component field are not tagged with
    // a stale address.
    ctx.field = field;
    ParseValue(ctx, f, fpath, *fi->type, it.value(), field, owner);
    ctx.field = nullptr;
  }
}

// Adds components to `o` in file order. A bad entry is reported and skipped while the rest are
// still read. Also used for the extra components of a prefab instance, which join those the prefab
// already gave its root.
void ParseComponents(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& list, GameObject& o) {
  if (!list.is_array()) return Fail(ctx, f, jpath, "expected an array of components");
  for (size_t i = 0; i < list.size(); ++i) {
    const json& cj = list[i];
    std::string cpath = jpath + "/" + std::to_string(i);
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
      Fail(ctx, f, cpath, "expected {\"type\": name, \"enabled\": bool, \"fields\": {...}}");
      continue;
    }
    CheckKeys(ctx, f, cpath, cj, Keys({"type", "enabled", "fields"}));
    std::string typeName = cj["type"].get<std::string>();
    const TypeInfo* type = types::Find(typeName);
    // A registered type without a create function can't be made from a file and gets the same
    // message as an unknown name.
    if (!type || !type->create) {
      std::string hint = CloseNames(typeName, TypeNames());
      Fail(ctx, f, cpath + "/type", "unknown component type '" + typeName + "'" + (hint.empty() ? "" : "; " + hint));
      continue;
    }
    // The component has to exist before its fields are read, because ParseFields writes straight
    // into its members and queues pointers to them.
    Component* c = World::NewComponent(o, *type);
    if (cj.contains("enabled")) {
      if (!cj["enabled"].is_boolean())
        Fail(ctx, f, cpath + "/enabled", "expected a boolean, got " + Describe(cj["enabled"]));
      else
        World::SetEnabledFlagUnstaged(c, cj["enabled"].get<bool>());
    }
    if (cj.contains("fields")) ParseFields(ctx, f, cpath + "/fields", cj["fields"], c, &o, false);
    // Queued once per component, here and not in ParseFields. Overrides that come later therefore
    // add no second entry, and the validation sees the values they left behind.
    if (type->validate) ctx.validations.push_back({c, Where(f, cpath)});
  }
}

std::unique_ptr<GameObject> BuildObject(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& j);

// Each child is built complete with its own subtree before it is attached. A failed child leaves
// no gap, so index paths to later siblings would shift, but its failure has already been recorded
// and the whole load is discarded.
void ParseChildren(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& list, GameObject& o) {
  if (!list.is_array()) return Fail(ctx, f, jpath, "expected an array of objects");
  for (size_t i = 0; i < list.size(); ++i) {
    auto child = BuildObject(ctx, f, jpath + "/" + std::to_string(i), list[i]);
    if (!child) continue;
    // Taken before the move, which leaves `child` null.
    GameObject* raw = child.get();
    World::ChildrenOf(&o).push_back(std::move(child));
    World::SetParentPointer(raw, &o);
  }
}

// The keys shared by plain objects, prefab instances and overrides. Only keys that are present
// write anything, so it can run repeatedly on one object and the last writer wins: a prefab root
// named "Car" becomes "Taxi" if its instance says so, and keeps its tag if the instance gives
// none.
void ParseCommon(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& j, GameObject& o) {
  if (j.contains("name")) {
    if (j["name"].is_string())
      o.name = j["name"].get<std::string>();
    else
      Fail(ctx, f, jpath + "/name", "expected a text, got " + Describe(j["name"]));
  }
  if (j.contains("tag")) {
    if (j["tag"].is_string())
      o.tag = j["tag"].get<std::string>();
    else
      Fail(ctx, f, jpath + "/tag", "expected a text, got " + Describe(j["tag"]));
  }
  if (j.contains("active")) {
    if (j["active"].is_boolean())
      World::SetActiveFlagUnstaged(&o, j["active"].get<bool>());
    else
      Fail(ctx, f, jpath + "/active", "expected a boolean, got " + Describe(j["active"]));
  }
  if (j.contains("transform")) ParseTransform(ctx, f, jpath + "/transform", j["transform"], o.transform());
}

GameObject* ResolveRelative(GameObject* from, std::string_view path);

// Entries apply in list order, so a later one wins over an earlier one for the same value. Paths
// are looked up as each entry is reached: once an entry renames an object, the entries after it
// must use the new name.
void ApplyOverrides(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& list, GameObject& root) {
  if (!list.is_array()) return Fail(ctx, f, jpath, "expected an array of {\"path\", \"active\", \"fields\": {Type: {...}}}");
  for (size_t i = 0; i < list.size(); ++i) {
    const json& oj = list[i];
    std::string opath = jpath + "/" + std::to_string(i);
    if (!oj.is_object()) {
      Fail(ctx, f, opath, "expected an object");
      continue;
    }
    CheckKeys(ctx, f, opath, oj, Keys({"path", "name", "tag", "active", "transform", "fields"}));
    std::string path = oj.value("path", std::string());
    // An empty or absent path means the prefab's root. The root has not been attached to a parent
    // yet, so a path can't climb out of the prefab into the scene around it.
    GameObject* target = path.empty() ? &root : ResolveRelative(&root, path);
    if (!target) {
      Fail(ctx, f, opath + "/path", "'" + path + "' names no object inside the prefab");
      continue;
    }
    ParseCommon(ctx, f, opath, oj, *target);
    if (!oj.contains("fields")) continue;
    const json& fj = oj["fields"];
    if (!fj.is_object()) {
      Fail(ctx, f, opath + "/fields", "expected {ComponentType: {field: value}}");
      continue;
    }
    for (auto it = fj.begin(); it != fj.end(); ++it) {
      Component* c = nullptr;
      // Matched by exact type name. There is no break, so among several components of one type the
      // last takes the values.
      for (const auto& comp : target->components())
        if (comp->GetType().name == it.key()) c = comp.get();
      if (!c) {
        Fail(ctx, f, opath + "/fields/" + it.key(), target->path() + " has no " + it.key() + " component");
        continue;
      }
      // Passing true withdraws what the prefab's own value left pending before the new value is
      // read.
      ParseFields(ctx, f, opath + "/fields/" + it.key(), it.value(), c, target, true);
    }
  }
}

// Builds the prefab's own tree first, then layers the instance on top: common keys, overrides,
// extra components, extra children. Overrides come before the additions, so their paths and
// component names can reach what the prefab holds but not what this instance adds.
std::unique_ptr<GameObject> BuildPrefabInstance(LoadContext& ctx, const FileScope& f, const std::string& jpath,
                                                const json& j) {
  CheckKeys(ctx, f, jpath, j, Keys({"prefab", "name", "tag", "active", "transform", "overrides", "components", "children"}));
  if (!j["prefab"].is_string()) {
    Fail(ctx, f, jpath + "/prefab", "expected a prefab name");
    return nullptr;
  }
  std::string name = j["prefab"].get<std::string>();
  // If A holds B and B holds A, the inner A is reported at the place in B that names it; without
  // this the build would recurse until the stack ran out. The same prefab twice side by side is
  // fine, since its name is popped after each build.
  if (std::find(ctx.prefabStack.begin(), ctx.prefabStack.end(), name) != ctx.prefabStack.end()) {
    Fail(ctx, f, jpath + "/prefab", "prefab '" + name + "' contains itself");
    return nullptr;
  }
  std::string file = assets::Root() + "/prefabs/" + name + ".json";
  auto cached = ctx.prefabCache.find(name);
  if (cached == ctx.prefabCache.end()) {
    json pj;
    std::string error;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      Fail(ctx, f, jpath + "/prefab", "no prefab '" + name + "' (" + file + " does not exist)");
      return nullptr;
    }
    if (!ParseFile(file, pj, error)) {
      ctx.errors->push_back(error);
      return nullptr;
    }
    // BuildObject below reads this entry by reference while nested prefabs may add entries of
    // their own. A std::map keeps existing entries in place when others are inserted; a container
    // that moves its elements would break that.
    cached = ctx.prefabCache.emplace(name, std::move(pj)).first;
  }
  ctx.prefabStack.push_back(name);
  // Paths restart from the empty root here, as they now count from the top of the prefab's file.
  FileScope pf{file};
  auto root = BuildObject(ctx, pf, "", cached->second);
  ctx.prefabStack.pop_back();
  if (!root) return nullptr;
  // Back to `f`: these keys were written in the file that places the prefab, so their errors must
  // name that one.
  ParseCommon(ctx, f, jpath, j, *root);
  if (j.contains("overrides")) ApplyOverrides(ctx, f, jpath + "/overrides", j["overrides"], *root);
  if (j.contains("components")) ParseComponents(ctx, f, jpath + "/components", j["components"], *root);
  if (j.contains("children")) ParseChildren(ctx, f, jpath + "/children", j["children"], *root);
  return root;
}

// Builds one object and, through ParseChildren, everything below it; recursion goes as deep as the
// file nests. Returns null only after an error has been recorded, so callers can skip a null
// without reporting it again.
std::unique_ptr<GameObject> BuildObject(LoadContext& ctx, const FileScope& f, const std::string& jpath, const json& j) {
  if (!j.is_object()) {
    Fail(ctx, f, jpath, "expected an object, got " + Describe(j));
    return nullptr;
  }
  // A "prefab" key changes which other keys are allowed, so this comes before the key check for
  // plain objects.
  if (j.contains("prefab")) return BuildPrefabInstance(ctx, f, jpath, j);
  CheckKeys(ctx, f, jpath, j, Keys({"name", "tag", "active", "transform", "components", "children"}));
  auto o = std::make_unique<GameObject>();
  ParseCommon(ctx, f, jpath, j, *o);
  if (j.contains("components")) ParseComponents(ctx, f, jpath + "/components", j["components"], *o);
  if (j.contains("children")) ParseChildren(ctx, f, jpath + "/children", j["children"], *o);
  return o;
}

// A segment made of digits counts as a position, so an object named "12" can't be reached by name.
// "-1" and "1a" are treated as names.
bool IsIndex(std::string_view seg) {
  return !seg.empty() && std::all_of(seg.begin(), seg.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A child index too large for size_t is past the end of any list, like any other too large.
size_t IndexOf(std::string_view seg) {
  size_t idx = 0;
  if (std::from_chars(seg.data(), seg.data() + seg.size(), idx).ec != std::errc{}) return SIZE_MAX;
  return idx;
}

// One move through the tree: up, stay, child by position, or child by name. Among siblings that
// share a name the first is taken; the others are reachable by position. Null means the path leads
// nowhere.
GameObject* Step(GameObject* cur, std::string_view seg) {
  if (seg == "..") return cur->parent();
  if (seg == ".") return cur;
  if (IsIndex(seg)) {
    const size_t idx = IndexOf(seg);
    return idx < cur->childCount() ? cur->childPtr(idx) : nullptr;
  }
  for (size_t i = 0; i < cur->childCount(); ++i)
    if (cur->childPtr(i)->name == seg) return cur->childPtr(i);
  return nullptr;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The pieces are views into `path` and
// must not outlive its text.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) out.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A path without segments returns `from` itself.
GameObject* ResolveRelative(GameObject* from, std::string_view path) {
  GameObject* cur = from;
  for (std::string_view seg : Segments(path)) {
    cur = Step(cur, seg);
    if (!cur) return nullptr;
  }
  return cur;
}

// The roots have no common parent for Step to search, so the first segment is matched here by
// hand. "/Car/0/Wheel" takes the root named Car, then its first child, then that child's own child
// named Wheel. A lone "/" has no segments and resolves to nothing.
GameObject* ResolveAbsolute(const std::vector<GameObject*>& roots, std::string_view path) {
  auto segs = Segments(path);
  if (segs.empty()) return nullptr;
  GameObject* cur = nullptr;
  if (IsIndex(segs[0])) {
    const size_t idx = IndexOf(segs[0]);
    cur = idx < roots.size() ? roots[idx] : nullptr;
  } else {
    for (GameObject* r : roots)
      if (r->name == segs[0]) {
        cur = r;
        break;
      }
  }
  // Testing `cur` in the condition covers a missing root as well as a step that fails halfway.
  for (size_t i = 1; cur && i < segs.size(); ++i) cur = Step(cur, segs[i]);
  return cur;
}

// Turns the queued paths into handles, once each object of the load has its final name and place.
// A path with a leading slash starts at `roots` even when its text came from a prefab file: in a
// scene those are the scene's objects, in a prefab loaded alone they are its one root.
void ResolveRefs(LoadContext& ctx, const std::vector<GameObject*>& roots) {
  for (const PendingRef& r : ctx.refs) {
    GameObject* target = r.path[0] == '/' ? ResolveAbsolute(roots, r.path) : ResolveRelative(r.owner, r.path);
    if (!target) {
      ctx.errors->push_back(r.where + ": the path '" + r.path + "' resolves to nothing" +
                            (r.path[0] == '/' ? "" : " (relative to " + r.owner->path() + ")"));
      continue;
    }
    // An object reference is satisfied by the object itself. Other references go on to search its
    // components for the wanted type, and the first match is used.
    if (r.type->kind == FieldKind::ObjectRef) {
      r.type->setHandle(r.target, target->handle());
      continue;
    }
    const TypeInfo& want = r.type->refType();
    Component* found = nullptr;
    for (const auto& c : target->components())
      if (want.isInstance(c.get())) {
        found = c.get();
        break;
      }
    if (!found) {
      ctx.errors->push_back(r.where + ": " + target->path() + " has no " + want.name + " component");
      continue;
    }
    r.type->setHandle(r.target, found->handle());
  }
}

// Runs after ResolveRefs; a value whose own references already failed is not checked again.
void RunChecks(LoadContext& ctx) {
  for (const PendingCheck& c : ctx.checks) {
    // The slash keeps neighbours apart: without it, an error under "/objects/10" would also count
    // as one under "/objects/1" and silence its check.
    const std::string prefix = c.where + "/";
    bool failed = std::any_of(ctx.errors->begin(), ctx.errors->end(),
                              [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    if (failed) continue;
    std::string why = c.type->check(c.target);
    if (!why.empty()) ctx.errors->push_back(c.where + ": " + why);
  }
  // Second on purpose: the errors that the record checks just added are seen here, so a component
  // with a bad record inside it is not validated on top of that.
  for (const PendingValidation& v : ctx.validations) {
    const std::string prefix = v.where + "/";
    bool failed = std::any_of(ctx.errors->begin(), ctx.errors->end(),
                              [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    if (failed) continue;
    std::string why = v.component->GetType().validate(*v.component);
    if (!why.empty()) ctx.errors->push_back(v.where + ": " + why);
  }
}

}  // namespace

namespace {

// With `deadButtons`, the button rule also runs on the file, before its document is released.
LoadResult LoadScene(const std::string& sceneName, std::vector<std::string>* deadButtons = nullptr) {
  LoadResult result;
  LoadContext ctx;
  ctx.errors = &result.errors;
  std::string file = assets::Root() + "/scenes/" + sceneName + ".json";
  json j;
  std::string error;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    result.errors.push_back(file + ": the scene file does not exist");
    return result;
  }
  if (!ParseFile(file, j, error)) {
    result.errors.push_back(error);
    return result;
  }
  if (deadButtons) *deadButtons = CheckButtonBindings(file, j);
  FileScope f{file};
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
    Fail(ctx, f, "", "expected {\"scene\": name, \"objects\": [...]}");
    return result;
  }
  CheckKeys(ctx, f, "", j, Keys({"scene", "objects"}));
  // Not const, because the loop empties each element once it has been built.
  json& objects = j["objects"];
  for (size_t i = 0; i < objects.size(); ++i) {
    auto o = BuildObject(ctx, f, "/objects/" + std::to_string(i), objects[i]);
    if (o) result.roots.push_back(std::move(o));
    // Nothing built refers to the document. Released object by object, its memory goes to the
    // objects built next; freed at the end in one piece, a big scene's tree costs about as
    // much to free as to parse.
    objects[i] = nullptr;
  }
  // Collected after the loop so that positions like "/3" count the finished list. The pointers
  // stay good because result.roots keeps owning the objects.
  std::vector<GameObject*> roots;
  for (auto& r : result.roots) roots.push_back(r.get());
  // References first, since the checks may read the handles written here. After both, a single
  // error empties the result, so a caller gets either a complete scene or none.
  ResolveRefs(ctx, roots);
  RunChecks(ctx);
  if (!result.errors.empty()) result.roots.clear();
  return result;
}

// `j` keeps the parsed file, null when it could not be read.
LoadResult LoadPrefab(const std::string& prefabName, json& j) {
  LoadResult result;
  LoadContext ctx;
  ctx.errors = &result.errors;
  // A prefab loaded alone is treated as an instance with nothing but a name. It thus goes through
  // the same missing-file, cycle and cache handling as one placed in a scene.
  json instance = {{"prefab", prefabName}};
  FileScope f{assets::Root() + "/prefabs/" + prefabName + ".json"};
  auto root = BuildPrefabInstance(ctx, f, "", instance);
  if (root) {
    // Absolute paths inside a prefab start at the prefab's own root.
    ResolveRefs(ctx, {root.get()});
    RunChecks(ctx);
    result.roots.push_back(std::move(root));
  }
  if (!result.errors.empty()) result.roots.clear();
  // The context is about to go, so the document can be moved out instead of copied. This happens
  // even when the load failed, which lets the caller inspect a file that parsed but didn't build.
  // A file that was missing or unreadable has no cache entry, and `j` stays as it was.
  if (auto parsed = ctx.prefabCache.find(prefabName); parsed != ctx.prefabCache.end()) j = std::move(parsed->second);
  return result;
}

}  // namespace

LoadResult LoadSceneFile(const std::string& sceneName) { return LoadScene(sceneName); }

LoadResult LoadPrefabFile(const std::string& prefabName) {
  json j;
  return LoadPrefab(prefabName, j);
}

// Loads each registered scene file and each prefab as the game would, keeps the messages and lets
// the built objects go at the end of each round. It also compares the registry with the folder in
// both directions: names without a file, and files without a name.
std::vector<std::string> CheckAllAssets() {
  std::vector<std::string> problems;
  const std::string root = assets::Root();
  std::error_code ec;
  for (const std::string& name : SceneManager::Registry()) {
    if (!std::filesystem::is_regular_file(root + "/scenes/" + name + ".json", ec))
      problems.push_back(root + "/scenes/" + name + ".json: the scene '" + name + "' is registered but has no file");
  }
  auto list = [&](const std::string& dir) {
    std::vector<std::filesystem::path> files;
    // A folder that can't be opened sets `ec`, which ends the loop at once and gives an empty
    // list.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); ++it)
      if (it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const auto& p : list(root + "/scenes")) {
    std::string name = p.stem().string();
    if (!SceneManager::IsRegistered(name)) {
      problems.push_back(p.string() + ": '" + name + "' is not a registered scene name");
      // An unregistered scene is reported for that alone and not loaded.
      continue;
    }
    // The button rule reads the document the loader parsed: a big scene is not parsed twice.
    std::vector<std::string> dead;
    LoadResult r = LoadScene(name, &dead);
    problems.insert(problems.end(), r.errors.begin(), r.errors.end());
    problems.insert(problems.end(), dead.begin(), dead.end());
  }
  for (const auto& p : list(root + "/prefabs")) {
    json j;
    LoadResult r = LoadPrefab(p.stem().string(), j);
    problems.insert(problems.end(), r.errors.begin(), r.errors.end());
    const std::vector<std::string> dead = CheckButtonBindings(p.string(), j);
    problems.insert(problems.end(), dead.begin(), dead.end());
  }
  return problems;
}

}  // namespace ql
