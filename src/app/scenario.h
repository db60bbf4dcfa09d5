#pragma once
// `quadline scenario FILE...`: scripted runs of the real game, headless, that check what it shows.
//
//   { "name": "first fare", "prefs": {"ModeSelection": 2}, "clock": "2026-01-01T10:00:00+00:00",
//     "seed": 7, "steps": [ {"load": "taxi"}, {"wait": 1.0}, {"expect": {"scene": "taxi"}} ] }
//
// Each scenario is a launch of its own: a fresh data directory (unless one is given), a store
// holding only the scenario's prefs, the device clock at "clock", frames of 1/60 s. A failed
// check is recorded and the run goes on; a step that cannot be carried out (an unknown name, a
// value of the wrong type) ends that scenario there.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ql::scenario {

using Json = nlohmann::ordered_json;

struct RunOptions {
  std::string dataDir;    // empty: a fresh temporary directory per scenario
  std::string assetsDir;  // empty: the default assets folder
  uint64_t seed = 0;      // when the file gives no "seed"
};

struct CheckResult {
  int step = 0;
  std::string check;   // "scene", "active", ...
  std::string target;  // the REF, key or field a check of many is about; empty for the others
  Json expected;
  Json actual;
  bool passed = false;
};

struct ScenarioReport {
  std::string file;
  std::string name;
  std::vector<CheckResult> checks;
  // Set when a step could not be carried out (step 0: the file's own settings or the file itself).
  std::optional<int> errorStep;
  std::string error;
  Json analytics;  // the events sent, in order
  Json store;      // the store at the end, key to value; null when there was no launch
  // One line per failed check or error, as the command prints them.
  std::vector<std::string> failures;

  bool passed() const { return failures.empty(); }
  Json ToJson() const;
};

ScenarioReport RunScenarioFile(const std::string& file, const RunOptions& options);

// Runs every file in turn; prints the failures and "N passed, N failed", or with `json` the
// whole report. Returns 0 only when every scenario passed.
int RunScenarioCommand(const std::vector<std::string>& files, const RunOptions& options, bool json,
                       std::ostream& out);

}  // namespace ql::scenario
