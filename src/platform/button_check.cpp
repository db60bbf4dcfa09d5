/*
 * Walks the object tree of a scene or prefab document and reports each button that neither binds a
 * method nor gives a reason for being inert. The file overload parses and hands over to the
 * document overload, which starts one recursive walk per top-level object. All walks append to the
 * same problem list, in document order.
 */
#include "platform/button_check.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace ql {
namespace {

using json = nlohmann::json;

bool HasText(const json& fields, const char* key) {
  auto it = fields.find(key);
  return it != fields.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool HasBinding(const json& fields) {
  auto it = fields.find("onClick");
  return it != fields.end() && it->is_array() && !it->empty();
}

// Two paths grow together on the way down: jpath locates the object in the JSON, such as
// "/objects/1/children/0", and objectPath names it for people, such as "Menu/Close". An unnamed
// object appears as "?". Returning early for a prefab instance skips its children as well.
void CheckObject(const std::string& file, const json& o, const std::string& jpath, const std::string& objectPath,
                 std::vector<std::string>& problems) {
  if (!o.is_object()) return;
  // A prefab instance is checked in the prefab's own file.
  if (o.contains("prefab")) return;
  const std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
  const std::string here = objectPath.empty() ? name : objectPath + "/" + name;
  if (auto comps = o.find("components"); comps != o.end() && comps->is_array()) {
    for (size_t i = 0; i < comps->size(); ++i) {
      const json& c = (*comps)[i];
      if (!c.is_object() || c.value("type", "") != "Button") continue;
      // A button without a fields object is treated as having empty fields, so it is reported too.
      // The shared static gives the reference something lasting to bind to.
      static const json kNoFields = json::object();
      const json& fields = c.contains("fields") && c["fields"].is_object() ? c["fields"] : kNoFields;
      if (HasBinding(fields) || HasText(fields, "inertReason")) continue;
      problems.push_back(file + ": " + jpath + "/components/" + std::to_string(i) + "/fields/onClick: the button '" +
                         here + "' calls nothing when pressed; bind a method in \"onClick\", or mark it as "
                         "deliberately inert with \"inertReason\" saying why");
    }
  }
  if (auto kids = o.find("children"); kids != o.end() && kids->is_array())
    for (size_t i = 0; i < kids->size(); ++i)
      CheckObject(file, (*kids)[i], jpath + "/children/" + std::to_string(i), here, problems);
}

}  // namespace

std::vector<std::string> CheckButtonBindings(const std::string& file) {
  std::ifstream in(file);
  if (!in) return {};
  // With exceptions off, a syntax error yields a discarded value, which the other overload turns
  // into an empty list.
  const json root = json::parse(in, nullptr, /*allow_exceptions=*/false);
  return CheckButtonBindings(file, root);
}

std::vector<std::string> CheckButtonBindings(const std::string& file, const json& root) {
  std::vector<std::string> problems;
  if (root.is_discarded() || !root.is_object()) return problems;
  if (auto objects = root.find("objects"); objects != root.end() && objects->is_array()) {
    for (size_t i = 0; i < objects->size(); ++i)
      CheckObject(file, (*objects)[i], "/objects/" + std::to_string(i), "", problems);
  } else {
    // Without an "objects" array the root is taken as a single object, as in a prefab, and its
    // JSON path starts empty.
    CheckObject(file, root, "", "", problems);
  }
  return problems;
}

}  // namespace ql
