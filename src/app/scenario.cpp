/*
 * Runs scenario files one after another against the real game and reports what their checks found.
 * For each file the text is read and parsed, ReadHeader validates the settings, and RunSteps
 * launches the game, runs the steps and collects the analytics and the final store. Whatever goes
 * wrong ends up in the ScenarioReport, whose failure lines alone decide whether it passed. The
 * engine, log and event trace are shared by the whole process, so each launch is ended before the
 * next one starts.
 */
#include "app/scenario.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/launch.h"
#include "app/scenario_steps.h"
#include "backends/sqlite/sqlite_prefs_store.h"
#include "core/event_trace.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/json_file.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace ql::scenario {
namespace {

namespace fs = std::filesystem;

// A fixed time, so a scenario without a clock of its own does not depend on the day it is run.
constexpr const char* kDefaultClock = "2026-01-01T10:00:00+00:00";

// The file's own settings, read before anything runs.
struct Header {
  std::string name;
  Json prefs = Json::object();
  LocalTime clock;
  uint64_t seed = 0;
  Json steps = Json::array();
};

bool ReadFile(const std::string& file, std::string& text, std::string& error) {
  std::error_code ec;
  // Checked separately only to give a missing file a plain message; other problems are worded by
  // ReadRegularFile.
  if (!fs::exists(fs::symlink_status(file, ec))) {
    error = Str("cannot read ", file, ": no such file");
    return false;
  }
  // Regular files only and of a bounded size: /dev/zero or a FIFO would never end.
  if (!ReadRegularFile(file, kMaxDataFileBytes, text, error)) {
    error = Str("cannot read ", file, ": ", error);
    return false;
  }
  return true;
}

// "FILE:LINE:COLUMN: malformed JSON: what", or "FILE: PATH: what" for a document nested too deep.
std::string ParseErrorText(const std::string& file, const JsonProblem& problem) {
  // A line of 0 marks a problem that has a path inside the document but no position in the text.
  if (problem.line == 0) return Str(file, ": ", problem.path, ": ", problem.what);
  return Str(file, ":", problem.line, ":", problem.column, ": malformed JSON: ", problem.what);
}

// Throws StepError at the first setting that does not fit, which RunScenarioFile reports as step
// 0. `h` may be half filled by then.
void ReadHeader(const Json& doc, const std::string& file, const RunOptions& options, Header& h) {
  if (!doc.is_object()) throw StepError(Str("a scenario file holds an object with \"steps\", got ", JsonKindName(doc)));
  static const std::vector<std::string> keys = {"name", "prefs", "clock", "seed", "steps"};
  // Unknown keys are refused so that a slip such as "step" for "steps" is named, with a
  // suggestion, instead of being ignored.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
      throw StepError(Str("unknown key '", it.key(), "'; ", Suggest(it.key(), keys, "the keys of a scenario")));
  // The fallback name comes from the file: "runs/fare.json" is called "fare" unless "name" says
  // otherwise.
  h.name = fs::path(file).stem().string();
  if (doc.contains("name")) {
    if (!doc["name"].is_string()) throw StepError(Str("name takes a text, got ", JsonKindName(doc["name"])));
    h.name = doc["name"].get<std::string>();
  }
  if (doc.contains("prefs")) {
    if (!doc["prefs"].is_object()) throw StepError(Str("prefs takes an object, got ", JsonKindName(doc["prefs"])));
    h.prefs = doc["prefs"];
    for (const auto& [key, value] : h.prefs.items()) {
      if (value.is_null()) throw StepError(Str("prefs key '", key, "' takes an integer, a number with a point or a text, got null"));
      CheckPrefValue(key, value);
    }
  }
  std::string clock = kDefaultClock;
  if (doc.contains("clock")) {
    if (!doc["clock"].is_string()) throw StepError(Str("clock takes an ISO 8601 time, got ", JsonKindName(doc["clock"])));
    clock = doc["clock"].get<std::string>();
  }
  // The default goes through the same parser, so `h.clock` is set whenever this function gets past
  // here.
  if (!Device::ParseIsoTime(clock, h.clock))
    throw StepError(Str("clock '", clock, "' is not an ISO 8601 time such as ", kDefaultClock));
  h.seed = options.seed;
  if (doc.contains("seed")) {
    // Negative numbers and numbers with a point are not of the unsigned kind, so -1 and 7.5 are
    // both refused.
    if (!doc["seed"].is_number_unsigned()) throw StepError(Str("seed takes an integer of at least 0, got ", JsonKindName(doc["seed"])));
    h.seed = doc["seed"].get<uint64_t>();
  }
  if (!doc.contains("steps")) throw StepError("a scenario needs \"steps\", a list of steps");
  if (!doc["steps"].is_array()) throw StepError(Str("steps takes a list, got ", JsonKindName(doc["steps"])));
  h.steps = doc["steps"];
}

// Puts the scenario's store and clock in place as the launch starts: after the device and the
// store are reset, before the persistent services wake and read them.
class LaunchState final : public EngineSubsystem {
 public:
  explicit LaunchState(const Header& h) : header_(h) {}
  void Reset() override {
    // Clears first, because a data folder given by the user may still hold keys of an earlier run.
    PlayerPrefs::DeleteAll();
    for (const auto& [key, value] : header_.prefs.items()) WritePref(key, value);
    Device::UseVirtualClock(header_.clock);
  }

 private:
  const Header& header_;
};

// Owns one temporary folder and deletes it with all its contents when it goes out of scope. An
// empty path means it could not be made, which the caller has to check.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quadline-scenario-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and `pattern`
    // then holds the real name.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Opens the store anew, so it must run after EndLaunch has committed and closed it. Returns null
// if it cannot be opened. The map is there for the order: the Json type keeps keys as inserted, so
// sorting first makes reports comparable.
Json StoreJson(const std::string& dataDir) {
  std::unique_ptr<PrefsStore> store = OpenSqlitePrefsStore(dataDir);
  if (!store) return nullptr;
  std::map<std::string, Json> sorted;
  for (const PrefEntry& e : store->LoadAll()) {
    switch (e.value.index()) {
      case 0: sorted[e.key] = std::get<0>(e.value); break;
      case 1: sorted[e.key] = FloatJson(std::get<1>(e.value)); break;
      default: sorted[e.key] = std::get<2>(e.value); break;
    }
  }
  store->Close();
  Json out = Json::object();
  for (auto& [key, value] : sorted) out[key] = std::move(value);
  return out;
}

Json SentAnalytics() {
  Json out = Json::array();
  for (const AnalyticsEvent& e : analytics::SentSinceLaunch()) out.push_back(AnalyticsJson(e));
  return out;
}

// Records the error and also adds a failure line, without which passed() would still be true. Step
// 0 is printed as "setup".
void Fail(ScenarioReport& report, int step, const std::string& original) {
  // Steps quote what the file says, which may be huge.
  const std::string message = CutForLog(original, 1000);
  report.errorStep = step;
  report.error = message;
  report.failures.push_back(Str(report.name, ": ", step == 0 ? std::string("setup") : Str("step ", step), ": ", message));
}

void RunSteps(const Header& header, const std::string& dataDir, const RunOptions& options, ScenarioReport& report) {
  LaunchState state(header);
  // Has to be registered before StartLaunch, since its Reset takes part in the launch. The engine
  // gets the address of a local, so it must be removed before this function returns.
  Engine::AddSubsystem(&state);
  LaunchOptions launch;
  launch.dataDir = dataDir;
  launch.assetsDir = options.assetsDir;
  launch.seed = header.seed;
  launch.headless = true;
  Log::Clear();
  const bool tracing = EventTrace::enabled();
  EventTrace::Enable(true);
  // Stays 0 until the first step, so an exception from StartLaunch is reported as setup. The
  // increment before each step makes the first one step 1.
  int number = 0;
  try {
    StartLaunch(launch);
    Engine::RemoveSubsystem(&state);
    StepRunner runner(report);
    for (const Json& step : header.steps) runner.Run(++number, step);
  } catch (const StepError& e) {
    Fail(report, number, e.what());
  } catch (const std::exception& e) {
    Fail(report, number, Str("the runner failed: ", e.what()));
  }
  // Needed when StartLaunch throws before the removal above was reached.
  Engine::RemoveSubsystem(&state);
  EndLaunch();
  // Read after the launch ends, so what the game sends as it quits is in the report too.
  report.analytics = SentAnalytics();
  // Puts back the setting found on entry, since the trace outlives this scenario.
  EventTrace::Enable(tracing);
  report.store = StoreJson(dataDir);
}

}  // namespace

Json ScenarioReport::ToJson() const {
  Json out = Json::object();
  out["file"] = file;
  out["name"] = name;
  out["passed"] = passed();
  // Tests whether the optional is set, not its value, so an error at step 0 is included.
  if (errorStep) out["error"] = {{"step", *errorStep}, {"message", error}};
  Json list = Json::array();
  for (const CheckResult& c : checks) {
    Json j = {{"step", c.step}, {"check", c.check}};
    if (!c.target.empty()) j["target"] = c.target;
    j["expected"] = c.expected;
    j["actual"] = c.actual;
    j["passed"] = c.passed;
    list.push_back(std::move(j));
  }
  out["checks"] = std::move(list);
  out["analytics"] = analytics;
  out["store"] = store;
  return out;
}

// Errors before the launch return early with step 0 and leave `analytics` and `store` null.
ScenarioReport RunScenarioFile(const std::string& file, const RunOptions& options) {
  ScenarioReport report;
  report.file = file;
  report.name = fs::path(file).stem().string();
  std::string text, error;
  if (!ReadFile(file, text, error)) {
    report.errorStep = 0;
    report.error = error;
    // Added directly, not through Fail, because this message already begins with the file's name.
    report.failures.push_back(error);
    return report;
  }
  Json doc;
  JsonProblem problem;
  if (!ParseJson(text, doc, problem)) {
    report.errorStep = 0;
    report.error = ParseErrorText(file, problem);
    report.failures.push_back(report.error);
    return report;
  }
  Header header;
  try {
    ReadHeader(doc, file, options, header);
  } catch (const StepError& e) {
    // The header may have been abandoned before its name was read, so a usable "name" is taken
    // from the document to label the failure.
    if (doc.is_object() && doc.contains("name") && doc["name"].is_string()) report.name = doc["name"].get<std::string>();
    Fail(report, 0, e.what());
    return report;
  }
  report.name = header.name;
  if (!options.dataDir.empty()) {
    RunSteps(header, options.dataDir, options, report);
  } else {
    // The folder lives until the end of this block, after RunSteps has read the final store from
    // it.
    TempDir dir;
    if (dir.path().empty()) {
      Fail(report, 0, "could not create a temporary data directory");
      return report;
    }
    RunSteps(header, dir.path(), options, report);
  }
  return report;
}

int RunScenarioCommand(const std::vector<std::string>& files, const RunOptions& options, bool json, std::ostream& out) {
  int passed = 0, failed = 0;
  Json all = Json::array();
  for (const std::string& file : files) {
    ScenarioReport report = RunScenarioFile(file, options);
    (report.passed() ? passed : failed)++;
    // As JSON the reports are gathered into one document; as text the failures are printed as each
    // file finishes.
    if (json) all.push_back(report.ToJson());
    else
      for (const std::string& line : report.failures) out << line << "\n";
  }
  if (json) {
    Json doc = Json::object();
    doc["scenarios"] = std::move(all);
    doc["passed"] = passed;
    doc["failed"] = failed;
    // File names, log lines and stored texts need not be UTF-8; JSON must be.
    out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  } else {
    out << passed << " passed, " << failed << " failed\n";
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace ql::scenario
