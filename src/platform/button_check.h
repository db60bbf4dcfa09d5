#pragma once
// The dead-control rule of `quadline check`: every button of a scene or prefab file either calls
// something when pressed ("onClick") or says why it does not ("inertReason"). A control that
// looks pressable and does nothing strands the player (a popup that cannot be closed).
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ql {

// Problems in one scene or prefab file, each naming the file, the JSON path and the object.
// A file that cannot be read or parsed gives nothing here: the loader reports it.
std::vector<std::string> CheckButtonBindings(const std::string& file);
// The same for the document already parsed from `file`, as the loader has it.
std::vector<std::string> CheckButtonBindings(const std::string& file, const nlohmann::json& root);

}  // namespace ql
