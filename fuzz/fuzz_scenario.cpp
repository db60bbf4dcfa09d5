// Scenario files, run on the small fixture scenes of the runner's tests. Inputs that would only
// make the game run longer (long waits, many frames) are skipped: they test time, not the file.
#include <nlohmann/json.hpp>
#include <string>

#include "app/scenario.h"
#include "fuzz_support.h"
#include "platform/json_file.h"
#include "platform/log.h"

namespace {

bool RunsLong(const nlohmann::json& j) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const nlohmann::json& v = it.value();
      if ((it.key() == "wait" || it.key() == "advert_seconds") && v.is_number() && v.get<double>() > 1.0) return true;
      if (it.key() == "frames" && v.is_number() && v.get<double>() > 60.0) return true;
      if (RunsLong(v)) return true;
    }
  } else if (j.is_array()) {
    for (const nlohmann::json& v : j)
      if (RunsLong(v)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = qlfuzz::ScratchDir() + "/scenario.json";
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json parsed;
  ql::JsonProblem problem;
  // Only well-formed documents can run long; the rest go to the runner as they are.
  if (ql::ParseJson(text, parsed, problem) && RunsLong(parsed)) return 0;
  qlfuzz::WriteFile(file, data, size);
  ql::Log::SetEcho(false);
  ql::scenario::RunOptions options;
  options.dataDir = qlfuzz::ScratchDir() + "/data";
  options.assetsDir = QL_FUZZ_SCENARIO_ASSETS;
  const ql::scenario::ScenarioReport report = ql::scenario::RunScenarioFile(file, options);
  // The report must always make a valid JSON document, whatever the file held.
  (void)report.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  ql::Log::Clear();
  return 0;
}
