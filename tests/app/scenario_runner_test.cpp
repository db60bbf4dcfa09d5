/*
 * Runs scenario JSON through the app's scenario runner and checks the report it gives back.
 * ScenarioGadget is a probe component whose registered fields and methods the JSON steps read and
 * call by name, so engine effects become values a check can compare. The fixture writes each
 * scenario's text to a numbered file in its own temporary folder and hands the path to
 * RunScenarioFile with the fixture assets. Tables of small cases then pin passing checks, exact
 * failure lines, error messages and setup errors. The later tests cover odd files, repeatability,
 * the stored prefs, the command's output and the built executable's exit codes.
 */
#include "app/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/reflection.h"

namespace qltest {

// Placed in the fixture scene: it shows what the engine did through fields a scenario can check.
class ScenarioGadget : public ql::Component {
  QL_COMPONENT(ScenarioGadget)
 public:
  int frames = 0;
  int total = 0;
  float scale = 1.0f;
  bool flag = false;
  int backPresses = 0;
  bool paused = false;
  // Starts at 0 and is refreshed only by Update, so a scenario that moves the clock has to run a
  // frame before it checks this field.
  float hour = 0.0f;  // local hour of the day on the device clock
  glm::vec3 position{0.0f};
  float heading = 0.0f;

  void Update() override {
    // Loading the scene already runs one frame. The frame count case gets 34 from 1 for the load,
    // 30 for a wait of 0.5 s at 1/60 s a frame, 2 for the frames step and 1 for the wait of 0.01
    // s, which is rounded up to a whole frame.
    ++frames;
    // Counts frames in which the key reads as down, not separate presses, so a key held over two
    // frames would give 2. The back key case expects 1 after four more frames, which proves the
    // key is let go again.
    if (ql::Device::backKeyDown()) ++backPresses;
    const ql::LocalTime now = ql::Device::Now();
    // Microseconds become seconds, and the offset is added in seconds to turn UTC into local time.
    // For 08:00 at +01:00 the clock stands at 07:00 UTC, and 60 minutes add 3600 s to bring it
    // back to 08:00. The sum stays in double because a float cannot hold present-day Unix seconds
    // exactly.
    const double local = static_cast<double>(now.unixMicros) / 1e6 + now.utcOffsetMinutes * 60.0;
    // Whole days drop out in the remainder: 8 hours past some midnight gives 8.0 whatever the
    // date. Narrowing to float comes after fmod, when the value is small.
    hour = static_cast<float>(std::fmod(local / 3600.0, 24.0));
    // Fields are what a scenario can compare, so the transform is copied into them each frame.
    // After a teleport the copies are stale until the next Update, which is why that case waits
    // before it checks them.
    position = transform().position();
    heading = transform().eulerAngles().y;
  }
  // Set straight from the callback and not in Update, so the value does not depend on whether
  // frames run while the app is paused.
  void OnApplicationPause(bool p) override { paused = p; }
  void Add(int n) {
    // The running total belongs to this component and starts at 0 with it; it is not read back
    // from the prefs. The stored copy outlives the scene, which the repeated launch test uses when
    // it checks total_Holder after loading another scene.
    total += n;
    // The object's name is part of the key, so the prefs show which object a call reached: Add
    // with 2 on the default object writes total_Holder, and Add with 5 on /Marker writes
    // total_Marker.
    ql::PlayerPrefs::SetInt("total_" + name(), total);
  }
  // Takes a float, so a scenario's integer argument 3 has to be widened on the way in; the call
  // case passes 3 and expects 3.0.
  void Scale(float s) { scale = s; }
  // The object must also carry a Rigidbody, since the result is used without a check. The teleport
  // case pushes at 8 and then waits 0.5 s: a body that kept its speed would end about 4 units away
  // from the marker.
  void Push(float speed) { GetComponent<ql::Rigidbody>()->SetVelocity({0.0f, 0.0f, speed}); }
  void Toggle(bool on) { flag = on; }
  // The explicit int64_t keeps the parameter an integer, so the report shows it as 0 and matches
  // the expected JSON.
  void Event(std::string eventName) { ql::analytics::LogEvent(eventName, {{"value", int64_t{0}}}); }
  void Warn(std::string text) { ql::Log::Warning(text); }
  // The ads case calls this before it sets the ad state and asks for an interstitial; keep that
  // order when adding steps.
  void InitAds() { ql::ads::Network().Init("0123abcd"); }
  void ShowInterstitial() { ql::ads::Network().ShowInterstitial(); }
};

// The strings are the names scenarios write after "ScenarioGadget.", and the error messages quote
// them and draw their suggestions from them. Renaming one changes both the JSON steps and the
// expected texts below, for example the hint that offers 'Add' for 'Ad'. A new probe field or
// method needs an entry here before a scenario can name it.
QL_REGISTER_COMPONENT(ScenarioGadget) {
  t.Field("frames", &ScenarioGadget::frames);
  t.Field("total", &ScenarioGadget::total);
  t.Field("scale", &ScenarioGadget::scale);
  t.Field("flag", &ScenarioGadget::flag);
  t.Field("backPresses", &ScenarioGadget::backPresses);
  t.Field("paused", &ScenarioGadget::paused);
  t.Field("hour", &ScenarioGadget::hour);
  t.Field("position", &ScenarioGadget::position);
  t.Field("heading", &ScenarioGadget::heading);
  t.Method("Add", &ScenarioGadget::Add);
  t.Method("Scale", &ScenarioGadget::Scale);
  t.Method("Push", &ScenarioGadget::Push);
  t.Method("Toggle", &ScenarioGadget::Toggle);
  t.Method("Event", &ScenarioGadget::Event);
  t.Method("Warn", &ScenarioGadget::Warn);
  t.Method("InitAds", &ScenarioGadget::InitAds);
  t.Method("ShowInterstitial", &ScenarioGadget::ShowInterstitial);
}

}  // namespace qltest

namespace ql::scenario {
namespace {

namespace fs = std::filesystem;

// QL_TEST_DATA has to expand to a string literal, as it is joined to the suffix by literal
// concatenation. The folder holds the malformed files and, under assets, the fixture scenes.
const std::string kData = QL_TEST_DATA "/scenarios";

class ScenarioRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The six X characters at the end are required by mkdtemp, which overwrites them in place with
    // a unique suffix. The string is therefore not const, and it holds the real folder name after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "ql-scenario-test-XXXXXX").string();
    // A fatal failure here makes gtest skip the test body, so no test writes files without a
    // folder of its own.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The echo setting is global to the process, so TearDown has to turn it back on for tests that
    // run later in the same binary.
    Log::SetEcho(false);
  }
  void TearDown() override {
    Log::SetEcho(true);
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(dir_, ec);
  }

  std::string Write(const std::string& text) {
    // The counter goes up before use, giving s1.json, s2.json and so on. One test can then keep
    // several scenario files side by side, as the command tests do with a passing and a failing
    // one.
    const std::string path = (dir_ / ("s" + std::to_string(++files_) + ".json")).string();
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned to a caller that will run it.
    std::ofstream(path) << text;
    return path;
  }
  // The values are matched to the members of RunOptions by position, so reordering that struct
  // would change what they mean here. The data directory test starts from these options and sets
  // only dataDir.
  RunOptions Options() const { return {"", kData + "/assets", 0}; }
  ScenarioReport Run(const std::string& text) { return RunScenarioFile(Write(text), Options()); }
  // A scenario named "case" that loads the fixture scene, then runs `steps`.
  ScenarioReport RunSteps(const std::string& steps, const std::string& header = "") {
    // The load is step 1, so the first step a case supplies is reported as step 2, and the tables
    // below count from there. The header is pasted in front of "steps", so a header that is not
    // empty must end with a comma, as in "prefs": {"A": 3}, followed by a space.
    return Run(R"({"name": "case", )" + header + R"("steps": [{"load": "taxi"}, )" + steps + "]}");
  }

  fs::path dir_;
  int files_ = 0;
};

// One line for each failure, for use as the message of an assertion: a case that goes wrong then
// shows what the runner itself reported.
std::string Failures(const ScenarioReport& r) {
  std::string out;
  for (const std::string& f : r.failures) out += f + "\n";
  return out;
}

struct CheckCase {
  const char* label;
  // Extra top-level keys for the scenario, such as prefs or clock, with their trailing comma;
  // empty when the case needs none.
  const char* header;
  const char* steps;
  // Compared in full and not as a part of the line, so a change in the wording or in how a value
  // is printed shows up in this table.
  const char* failure;  // null: every check passes; else the one failure line
};

TEST_F(ScenarioRunnerTest, EveryStepAndCheckKindPassesWhenItHoldsAndFailsWhenItDoesNot) {
  // Some rows sit at a boundary. Fill is 0.25: 0.25005 is off by 0.00005 and passes, while 0.2502
  // is off by 0.0002 and fails. For prefs the type counts, so 3 does not equal 3.0, though a field
  // set to 4 does match 4.0. A raised check accepts other events in between but not a changed
  // order, and looks only at events since the previous raised check, so asking for the same event
  // twice finds nothing the second time.
  const CheckCase cases[] = {
      {"scene", "", R"({"expect": {"scene": "taxi"}})", nullptr},
      {"scene fails", "", R"({"expect": {"scene": "MainMenu"}})", R"(case: step 2: scene: expected "MainMenu", got "taxi")"},
      {"prefs of each type, absent and in a range", R"("prefs": {"A": 3, "B": 1.5, "C": "x"}, )",
       R"({"expect": {"prefs": {"A": 3, "B": 1.5, "C": "x", "D": null}}}, {"expect": {"prefs": {"B": {"min": 1, "max": 2}}}})",
       nullptr},
      {"prefs type matters", R"("prefs": {"A": 3}, )", R"({"expect": {"prefs": {"A": 3.0}}})",
       "case: step 2: prefs A: expected 3.0, got 3"},
      {"prefs out of range", R"("prefs": {"B": 1.5}, )", R"({"expect": {"prefs": {"B": {"min": 2}}}})",
       R"(case: step 2: prefs B: expected {"min":2}, got 1.5)"},
      {"prefs absent", "", R"({"expect": {"prefs": {"D": 1}}})", "case: step 2: prefs D: expected 1, got null"},
      {"prefs present", R"("prefs": {"C": "x"}, )", R"({"expect": {"prefs": {"C": null}}})",
       R"(case: step 2: prefs C: expected null, got "x")"},
      {"set prefs writes and deletes", R"("prefs": {"A": 3}, )",
       R"({"set": {"prefs": {"N": 5, "A": null}}}, {"expect": {"prefs": {"N": 5, "A": null}}})", nullptr},
      {"active and shown", "",
       R"({"expect": {"active": {"/Closed/Inner": true, "/Closed": false}, "shown": {"/Closed/Inner": false, "#Holder": true}}})",
       nullptr},
      {"shown fails", "", R"({"expect": {"shown": {"/Closed/Inner": true}}})",
       "case: step 2: shown /Closed/Inner: expected true, got false"},
      {"text", "", R"({"expect": {"text": {"/Canvas/Label": "Coins: 120", "#Label": {"contains": "120"}}}})", nullptr},
      {"text fails", "", R"({"expect": {"text": {"/Canvas/Label": "Coins: 12"}}})",
       R"(case: step 2: text /Canvas/Label: expected "Coins: 12", got "Coins: 120")"},
      {"text contains fails", "", R"({"expect": {"text": {"/Canvas/Label": {"contains": "130"}}}})",
       R"(case: step 2: text /Canvas/Label: expected {"contains":"130"}, got "Coins: 120")"},
      {"fill within 0.0001", "", R"({"expect": {"fill": {"/Canvas/Bar": 0.25005}}})", nullptr},
      {"fill fails", "", R"({"expect": {"fill": {"/Canvas/Bar": 0.2502}}})",
       "case: step 2: fill /Canvas/Bar: expected 0.2502, got 0.25"},
      {"fields of every kind", "",
       R"({"expect": {"field": {"Linker.speed": 2.5, "Linker.count": 7, "Linker.title": "hi", "Linker.offset": [1, 2, 3],
           "Linker.flag": false, "Linker.target": "/Holder/Rider/Hand", "Linker.probe": "#Rider",
           "Linker.points": ["/Holder/Rider", "/Holder/Rider/Seat"]}}})",
       nullptr},
      {"field number fails", "", R"({"expect": {"field": {"Linker.speed": 2.6}}})",
       "case: step 2: field Linker.speed: expected 2.6, got 2.5"},
      {"field reference fails", "", R"({"expect": {"field": {"Linker.target": "/Holder/Rider/Seat"}}})",
       R"(case: step 2: field Linker.target: expected "/Holder/Rider/Seat", got "/Holder/Rider/Hand")"},
      {"set field", "",
       R"({"set": {"field": {"Linker.speed": 4, "Linker.count": 5, "Linker.target": "@Bike", "Linker.tint": "#0000ff",
           "Linker.points": ["#Seat"], "Linker.probe": null}}},
          {"expect": {"field": {"Linker.speed": 4.0, "Linker.count": 5, "Linker.target": "/Holder",
           "Linker.tint": [0, 0, 1, 1], "Linker.points": ["/Holder/Rider/Seat"], "Linker.probe": null}}},
          {"expect": {"field": {"Linker.tint": "#0000ffff"}}})",
       nullptr},
      {"engine values, the stored graphics step applied at launch", R"("prefs": {"SoundVolume": 2}, )",
       R"({"expect": {"timeScale": 1, "fixedDeltaTime": 0.02, "quality": 5}})", nullptr},
      {"no stored graphics step launches at the lowest quality", "", R"({"expect": {"quality": 0}})", nullptr},
      {"timeScale fails", "", R"({"expect": {"timeScale": 0.5}})", "case: step 2: timeScale: expected 0.5, got 1.0"},
      {"fixedDeltaTime fails", "", R"({"expect": {"fixedDeltaTime": 0.03}})",
       "case: step 2: fixedDeltaTime: expected 0.03, got 0.02"},
      {"quality fails", "", R"({"expect": {"quality": 3}})", "case: step 2: quality: expected 3, got 0"},
      {"playing", "",
       R"({"expect": {"playing": {"/Speaker": true, "/Mute": false}}},
          {"call": "AudioSource.Stop", "on": "/Speaker"}, {"expect": {"playing": {"/Speaker": false}}})",
       nullptr},
      {"playing fails", "", R"({"expect": {"playing": {"/Mute": true}}})",
       "case: step 2: playing /Mute: expected true, got false"},
      {"raised in order, others between", "",
       R"({"raise": {"hub": "LevelDelegates", "event": "ReachedCustomer"}},
          {"raise": {"hub": "GameDelegates", "event": "ShowTimer", "args": [90]}},
          {"raise": {"hub": "LevelDelegates", "event": "LevelHasSet", "args": ["/Marker"]}},
          {"expect": {"raised": ["LevelDelegates.ReachedCustomer", "LevelDelegates.LevelHasSet"]}})",
       nullptr},
      {"raised out of order fails", "",
       R"({"raise": {"hub": "LevelDelegates", "event": "ReachedCustomer"}},
          {"raise": {"hub": "GameDelegates", "event": "ShowTimer", "args": [90]}},
          {"expect": {"raised": ["GameDelegates.ShowTimer", "LevelDelegates.ReachedCustomer"]}})",
       R"(case: step 4: raised: expected ["GameDelegates.ShowTimer","LevelDelegates.ReachedCustomer"], got ["LevelDelegates.ReachedCustomer","GameDelegates.ShowTimer"])"},
      {"raised counts from the previous raised check", "",
       R"({"raise": {"hub": "LevelDelegates", "event": "ReachedCustomer"}},
          {"expect": {"raised": ["LevelDelegates.ReachedCustomer"]}},
          {"expect": {"raised": ["LevelDelegates.ReachedCustomer"]}})",
       R"(case: step 4: raised: expected ["LevelDelegates.ReachedCustomer"], got [])"},
      {"log", "", R"({"call": "ScenarioGadget.Warn", "args": ["engine overheated"]}, {"expect": {"log": "overheated"}})",
       nullptr},
      {"log fails", "", R"({"expect": {"log": "exploded"}})", R"(case: step 2: log: expected "exploded", got null)"},
      {"analytics, then none since", "",
       R"({"call": "ScenarioGadget.Event", "args": ["Level_Start"]},
          {"expect": {"analytics": [{"name": "Level_Start", "params": {"value": 0}}]}}, {"expect": {"analytics": []}})",
       nullptr},
      {"analytics fails", "",
       R"({"call": "ScenarioGadget.Event", "args": ["Level_Start"]}, {"expect": {"analytics": [{"name": "Level_End"}]}})",
       R"(case: step 3: analytics: expected [{"name":"Level_End"}], got [{"type":"event","name":"Level_Start","params":{"value":0}}])"},
      {"ads", "",
       R"({"call": "ScenarioGadget.InitAds"}, {"ads": {"interstitial_ready": true, "advert_seconds": 1, "interstitial_cap": [0, 0]}},
          {"call": "ScenarioGadget.ShowInterstitial"}, {"frames": 1},
          {"expect": {"ads": {"interstitials_shown": 1, "banner": false}}})",
       nullptr},
      {"ads fails", "", R"({"expect": {"ads": {"interstitials_shown": 1}}})",
       "case: step 2: ads interstitials_shown: expected 1, got 0"},
      {"load runs the first frame; wait and frames run 1/60 s frames", "",
       R"({"expect": {"field": {"ScenarioGadget.frames": 1}}}, {"wait": 0.5}, {"frames": 2}, {"wait": 0.01},
          {"expect": {"field": {"ScenarioGadget.frames": 34}}})",
       nullptr},
      {"the back key is down for one frame", "",
       R"({"key": "back"}, {"frames": 3}, {"expect": {"field": {"ScenarioGadget.backPresses": 1, "ScenarioGadget.frames": 5}}})",
       nullptr},
      {"clock starts at the file's time and advances", R"("clock": "2026-03-01T08:00:00+01:00", )",
       R"({"expect": {"field": {"ScenarioGadget.hour": 8.0}}}, {"clock": {"advance_hours": 5}}, {"frames": 1},
          {"expect": {"field": {"ScenarioGadget.hour": 13.0}}})",
       nullptr},
      {"app pause and resume", "",
       R"({"app": "pause"}, {"expect": {"field": {"ScenarioGadget.paused": true}}}, {"app": "resume"},
          {"expect": {"field": {"ScenarioGadget.paused": false}}})",
       nullptr},
      {"call with each argument kind, and on another object", "",
       R"({"call": "ScenarioGadget.Add", "args": [2]}, {"call": "ScenarioGadget.Scale", "args": [3]},
          {"call": "ScenarioGadget.Toggle", "args": [true]}, {"call": "ScenarioGadget.Add", "args": [5], "on": "/Marker"},
          {"expect": {"field": {"ScenarioGadget.total": 2, "ScenarioGadget.scale": 3.0, "ScenarioGadget.flag": true},
                      "prefs": {"total_Holder": 2, "total_Marker": 5}}})",
       nullptr},
      {"click", "", R"({"click": "/Canvas/Go"}, {"expect": {"field": {"ScenarioGadget.total": 3}}})", nullptr},
      {"drive holds the inputs on the player's car", "",
       R"({"drive": {"steer": -0.5, "throttle": 1}}, {"frames": 3},
          {"expect": {"field": {"CarController.steerInput": -0.5, "CarController.gasInput": 1, "CarController.brakeInput": 0}}})",
       nullptr},
      {"teleport with offset moves the body and stops it", "",
       R"({"call": "ScenarioGadget.Push", "args": [8]},
          {"teleport": {"object": "@Bike", "to": "/Marker", "offset": [0, 1, 0]}}, {"wait": 0.5},
          {"expect": {"field": {"ScenarioGadget.position": [10, 1, 5], "ScenarioGadget.heading": 90}}})",
       nullptr},
  };
  for (const CheckCase& c : cases) {
    // Adds the label to each assertion message in this pass of the loop, as the line numbers are
    // the same for the whole table.
    SCOPED_TRACE(c.label);
    const ScenarioReport r = RunSteps(c.steps, c.header);
    // A step that could not be carried out is a different outcome from a check that did not hold.
    // Without this, a typing mistake in a row could pass for the failure it expects.
    EXPECT_FALSE(r.errorStep) << r.error;
    // Without at least one check a row would pass without having proved a thing.
    EXPECT_FALSE(r.checks.empty());
    if (!c.failure) {
      EXPECT_TRUE(r.passed()) << Failures(r);
    } else {
      // Fatal because the next line reads element 0. Exactly one failure also means that the other
      // steps in the row caused none.
      ASSERT_EQ(r.failures.size(), 1u) << Failures(r);
      EXPECT_EQ(r.failures[0], c.failure);
    }
  }
}

TEST_F(ScenarioRunnerTest, ObjectReferencesResolveInEveryForm) {
  // Child numbers start at 0: Rider holds Seat and Hand, so /Holder/Rider/1 is Hand and
  // Linker.probe/0, with probe set to Rider, is Seat. The second column is the full path at which
  // each form has to end up.
  const std::pair<const char*, const char*> cases[] = {
      {"/Holder/Rider/1", "/Holder/Rider/Hand"},
      {"/Closed/Inner", "/Closed/Inner"},  // a path reaches inactive objects
      {"#Seat", "/Holder/Rider/Seat"},
      {"@Bike/Rider/Hand", "/Holder/Rider/Hand"},
      {"Probe", "/Keeper"},  // persistent objects come first
      {"AudioSource", "/Speaker"},
      {"Linker.target", "/Holder/Rider/Hand"},
      {"Linker.probe/0", "/Holder/Rider/Seat"},
      {"Linker.points[1]", "/Holder/Rider/Seat"},
      {"Linker.points[0]/Hand", "/Holder/Rider/Hand"},
  };
  for (const auto& [ref, path] : cases) {
    SCOPED_TRACE(ref);
    // Each reference is resolved by storing it in Linker.target and then comparing that field with
    // the plain path. A scenario that only used the reference in a check would show that it
    // resolved, but not to which object.
    const ScenarioReport r = RunSteps(std::string(R"({"set": {"field": {"Linker.offset": [0, 0, 0], "Linker.target": ")") +
                                      ref + R"("}}}, {"expect": {"field": {"Linker.target": ")" + path + R"("}}})");
    EXPECT_TRUE(r.passed()) << Failures(r);
  }
}

struct ErrorCase {
  const char* steps;
  // Counted from 1 with the load that RunSteps puts in front, so a mistake in the first step of a
  // row is 2. The drive row is 3 because another load comes before it.
  int step;
  const char* message;  // contained in the error
};

TEST_F(ScenarioRunnerTest, AStepThatCannotBeCarriedOutEndsTheScenarioThereSayingWhatExists) {
  // The messages are matched in part. Most rows hold the wording and the suggestion; a few hold
  // just the name that has to be offered, such as LevelDelegates for the misspelt hub. The wait
  // rows include 1e300, which must be turned down by the range test before it can become a number
  // of frames. The last row has two good steps first, showing that the error carries the number of
  // the step it stopped at.
  const ErrorCase cases[] = {
      {R"({"lod": "taxi"})", 2, "unknown step 'lod'; did you mean 'load'?"},
      {R"({"load": "taxi", "wait": 1})", 2, "a step does one thing; this one has 'load' and 'wait'"},
      {R"({"load": "taxy"})", 2, "unknown scene 'taxy'; did you mean 'taxi'?"},
      {R"({"load": "GamePlay"})", 2, "scene 'GamePlay' did not load: "},  // no such file among the fixtures
      {R"({"expect": {"scen": "taxi"}})", 2, "unknown check 'scen'; did you mean 'scene'?"},
      {R"({"call": "ScenarioGadjet.Add", "args": [1]})", 2, "unknown type 'ScenarioGadjet'; did you mean 'ScenarioGadget'?"},
      {R"({"call": "ScenarioGadget.Ad", "args": [1]})", 2, "unknown operation 'Ad' of ScenarioGadget; did you mean 'Add'"},
      {R"({"call": "ScenarioGadget.Add", "args": ["two"]})", 2, "ScenarioGadget.Add takes an integer, got a text"},
      {R"({"call": "ScenarioGadget.Add"})", 2, "ScenarioGadget.Add takes an integer, got no argument"},
      {R"({"call": "ScenarioGadget.InitAds", "args": [1]})", 2, "ScenarioGadget.InitAds takes no argument, got an integer"},
      {R"({"call": "ScenarioGadget.Add", "args": [1], "of": "/Marker"})", 2, "unknown key 'of' in a call step"},
      {R"({"set": {"field": {"Linker.sped": 1}}})", 2, "unknown field 'sped' of Linker; did you mean 'speed'?"},
      {R"({"set": {"field": {"Linker.count": 1.5}}})", 2, "Linker.count: expected an integer, got 1.5"},
      {R"({"set": {"field": {"Linker.offset": [1, 2]}}})", 2, "Linker.offset: expected an array of 3 numbers, got [1,2]"},
      {R"({"set": {"prefs": {"K": [1]}}})", 2, "prefs key 'K' takes an integer, a number with a point or a text, got an array"},
      {R"({"expect": {"field": {"Linker.title": 3}}})", 2, "Linker.title: expected a text, got 3"},
      {R"({"expect": {"active": {"/Holder/Ridr": true}}})", 2, "/Holder has no child 'Ridr'; did you mean 'Rider'?"},
      {R"({"expect": {"active": {"#Inner": true}}})", 2, "no active object is named 'Inner'"},
      {R"({"expect": {"active": {"/Holder/Rider/5": true}}})", 2, "/Holder/Rider has 2 children, so no child 5"},
      {R"({"expect": {"active": {"Linker.points[5]": true}}})", 2, "Linker.points has 2 elements, so no element 5"},
      {R"({"expect": {"active": {"Linker.points": true}}})", 2, "Linker.points is a list; pick an element"},
      {R"({"expect": {"active": {"@Bikes": true}}})", 2, "no active object is tagged 'Bikes'; did you mean 'Bike'?"},
      {R"({"expect": {"active": {"Marker": true}}})", 2, "unknown type 'Marker'; for the object of that name write '#Marker'"},
      {R"({"expect": {"active": {"/Holder": 1}}})", 2, "active of /Holder takes true or false, got an integer"},
      {R"({"expect": {"text": {"/Holder": "x"}}})", 2, "/Holder (/Holder) has no Text"},
      {R"({"raise": {"hub": "LevelDelegate", "event": "ReachedCustomer"}})", 2, "LevelDelegates"},
      {R"({"raise": {"hub": "LevelDelegates", "event": "ReachedCustomr"}})", 2, "ReachedCustomer"},
      {R"({"raise": {"hub": "GameDelegates", "event": "ShowTimer", "args": ["soon"]}})", 2, "must be a number, got a text"},
      {R"({"expect": {"raised": ["LevelDelegates.ReachedCustomr"]}})", 2, "ReachedCustomer"},
      {R"({"click": "/Canvas/Locked"})", 2, "cannot click /Canvas/Locked (/Canvas/Locked): it is not interactable"},
      {R"({"click": "/Canvas/Folded"})", 2, "cannot click /Canvas/Folded (/Canvas/Folded): it is hidden"},
      {R"({"load": "MainMenu"}, {"drive": {"steer": 0.5, "throttle": 1}})", 3, "drive: there are no active DashboardInputs"},
      {R"({"drive": {"steer": "left"}})", 2, "steer takes a number, got a text"},
      {R"({"wait": -1})", 2, "wait takes 0 to 86400 seconds, got -1"},
      {R"({"wait": 1e300})", 2, "wait takes 0 to 86400 seconds, got 1e+300"},
      {R"({"wait": "soon"})", 2, "wait takes a number, got a text"},
      {R"({"frames": 1.5})", 2, "frames takes an integer, got a number with a point"},
      {R"({"key": "home"})", 2, "unknown key 'home'; the keys are: 'back'"},
      {R"({"app": "sleep"})", 2, "unknown app change 'sleep'"},
      {R"({"ads": {"advert_seconds": 0}})", 2, "advert_seconds takes a number above 0"},
      {R"({"expect": {"analytics": [{"nam": "x"}]}})", 2, "unknown key 'nam' in an expected analytics event"},
      {R"({"frames": 1}, {"expect": {"scene": "taxi"}}, {"teleport": {"object": "@Bike"}})", 4,
       "teleport needs \"object\" and \"to\""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.steps);
    const ScenarioReport r = RunSteps(c.steps);
    // Fatal because the next line dereferences the optional, which is undefined when it is empty.
    ASSERT_TRUE(r.errorStep);
    EXPECT_EQ(*r.errorStep, c.step);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    // Fatal for the same reason: back() on an empty vector is undefined.
    ASSERT_FALSE(r.failures.empty());
    // rfind with position 0 can match only at the start, so this tests the prefix. The error has
    // to be the last failure, since the scenario ends at that step.
    EXPECT_EQ(r.failures.back().rfind("case: step " + std::to_string(c.step) + ": ", 0), 0u) << r.failures.back();
    // The command prints failures as lines of text, so a line break inside one would make it look
    // like two.
    EXPECT_EQ(r.failures.back().find('\n'), std::string::npos);
  }
}

TEST_F(ScenarioRunnerTest, TheFileItselfIsCheckedBeforeAnythingRuns) {
  // The number 4294967296 is 2 to the power 32, one more than an unsigned 32-bit integer can hold,
  // and it must be refused like the array above it, not wrapped round to 0. The last row is an
  // array with no name to report, so its message begins at the setup part.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name": "x", "stesp": []})", "x: setup: unknown key 'stesp'; did you mean 'steps'?"},
      {R"({"name": "x", "clock": "yesterday", "steps": []})", "x: setup: clock 'yesterday' is not an ISO 8601 time"},
      {R"({"name": "x", "prefs": {"A": [1]}, "steps": []})", "x: setup: prefs key 'A' takes an integer"},
      {R"({"name": "x", "prefs": {"A": 4294967296}, "steps": []})", "x: setup: prefs key 'A' takes an integer"},
      {R"({"name": "x", "seed": -1, "steps": []})", "x: setup: seed takes an integer of at least 0"},
      {R"({"name": "x"})", "x: setup: a scenario needs \"steps\""},
      {R"([1, 2])", "setup: a scenario file holds an object"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const ScenarioReport r = Run(text);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find(message), std::string::npos) << r.failures[0];
    // The store is compared as a JSON null, which differs from the empty object a launched
    // scenario without prefs could leave.
    EXPECT_EQ(r.store, nullptr);  // nothing was launched
  }
}

TEST_F(ScenarioRunnerTest, MalformedAndUnreadableFilesAreReportedWithWhereAndWhy) {
  const std::string malformed = kData + "/malformed.json";
  ScenarioReport r = RunScenarioFile(malformed, Options());
  ASSERT_EQ(r.failures.size(), 1u);
  // Anchored at the start, so the line opens with path, line and column in the form editors can
  // jump to. The rest of the parser's message is left open.
  EXPECT_EQ(r.failures[0].rfind(malformed + ":3:13: malformed JSON: syntax error", 0), 0u) << r.failures[0];

  r = RunScenarioFile(kData + "/truncated.json", Options());
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_NE(r.failures[0].find("truncated.json:4:1: malformed JSON"), std::string::npos) << r.failures[0];

  r = RunScenarioFile((dir_ / "absent.json").string(), Options());
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0], "cannot read " + (dir_ / "absent.json").string() + ": no such file");
}

// Files made to break the runner: each gets one clear failure naming the file, and the --json
// report stays valid JSON whatever bytes the file or its name holds.
TEST_F(ScenarioRunnerTest, HostileFilesGetAClearErrorAndAValidReport) {
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. The runner
  // has to look at the kind of file first, or this test would hang.
  const std::string fifo = (dir_ / "fifo.json").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The hex escape ends at the dot because a dot is no hex digit. A letter from a to f straight
  // after it would be taken into the escape.
  const std::string badName = (dir_ / "caf\xe9.json").string();  // Latin-1, not UTF-8
  // Written directly and not through Write, because it is the file's name that matters here. The
  // scenario itself is valid and fails an ordinary check, so the bad byte reaches the report by
  // way of the path.
  std::ofstream(badName) << R"({"name": "named", "steps": [{"load": "taxi"}, {"expect": {"scene": "MainMenu"}}]})";
  struct Case {
    const char* name;
    std::string file;
    std::string message;  // contained in the one failure
  };
  // The overflow is reported at column 25, the last digit of 1e400 in that text. In the clock row
  // 2e9 hours is more than 200,000 years, so the limit is passed at once; the log check at step 5
  // holds, and the scene check at step 6 is the one failure. That row and the one with the odd
  // file name fail through checks, the others through errors.
  const Case cases[] = {
      {"a number no double holds", Write(R"({"steps": [{"wait": 1e400}]})"),
       ":1:25: malformed JSON: number overflow parsing '1e400'"},
      {"300,000 nested arrays", Write(R"({"steps": [)" + std::string(300000, '[') + std::string(300000, ']') + "]}"),
       ": /steps/0/0/0/"},
      {"a byte that is not UTF-8", Write("{\"name\": \"caf\xe9\", \"steps\": []}"), "malformed JSON: syntax error"},
      {"a name that is not UTF-8", badName, "named: step 2: scene"},
      {"/dev/zero", "/dev/zero", "cannot read /dev/zero: is not a regular file"},
      {"a FIFO", fifo, "fifo.json: is not a regular file"},
      {"a folder", dir_.string(), ": is a folder, not a file"},
      {"a megabyte of step name", Write(R"({"steps": [{")" + std::string(1 << 20, 'x') + R"(": 1}]})"),
       "more bytes)"},
      {"a clock moved past any year", Write(R"({"name": "far", "steps": [{"load": "taxi"},
          {"clock": {"advance_hours": 2e9}}, {"clock": {"advance_hours": 2e9}}, {"frames": 2},
          {"expect": {"log": "moved past the year 9999"}}, {"expect": {"scene": "MainMenu"}}]})"),
       "far: step 6: scene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // Every row ends in a failure, so the command must return 1 and still write its report instead
    // of throwing or stopping half way.
    EXPECT_EQ(RunScenarioCommand({c.file}, Options(), true, out), 1);
    Json doc;
    // Parsing rejects text that is cut short and bytes that are not UTF-8, so this proves that
    // names and messages were made printable first. The excerpt is cut to 300 characters as some
    // inputs run to a megabyte.
    ASSERT_NO_THROW(doc = Json::parse(out.str())) << out.str().substr(0, 300);
    const Json& report = doc["scenarios"][0];
    // A report has to say why it failed: either by an error or by at least one recorded check.
    ASSERT_TRUE(report.contains("error") || !report["checks"].empty()) << report.dump();
    // Run a second time without the command, to read the failure lines that are examined below.
    const ScenarioReport r = RunScenarioFile(c.file, Options());
    ASSERT_EQ(r.failures.size(), 1u) << Failures(r);
    // The nested arrays and the megabyte key would otherwise be quoted at length; the limit holds
    // the runner to shortening them.
    EXPECT_LT(r.failures[0].size(), 2048u);
    EXPECT_NE(r.failures[0].find(c.message), std::string::npos) << r.failures[0].substr(0, 300);
  }
}

TEST_F(ScenarioRunnerTest, EachScenarioIsANewLaunchAndTwoRunsReportTheSame) {
  // Uses the seed, a wait, prefs, analytics and an event in a single file, so a value left over
  // from the first launch would have many places to show in the second report.
  const std::string file = Write(R"({"name": "twice", "prefs": {"MyCoins": 10}, "seed": 5, "steps": [
      {"load": "taxi"}, {"wait": 0.25},
      {"call": "ScenarioGadget.Add", "args": [4]}, {"call": "ScenarioGadget.Event", "args": ["Coins_Added"]},
      {"raise": {"hub": "LevelDelegates", "event": "ReachedDestination"}},
      {"expect": {"raised": ["LevelDelegates.ReachedDestination"], "field": {"ScenarioGadget.total": 4},
                  "prefs": {"MyCoins": 10, "total_Holder": 4}}},
      {"load": "MainMenu"}, {"expect": {"scene": "MainMenu", "prefs": {"total_Holder": 4}}}]})");
  const ScenarioReport first = RunScenarioFile(file, Options());
  const ScenarioReport second = RunScenarioFile(file, Options());
  EXPECT_TRUE(first.passed()) << Failures(first);
  // Compares the whole text of both reports, so a value that differs from run to run, such as a
  // real time or a random id, must not get into ToJson.
  EXPECT_EQ(first.ToJson().dump(), second.ToJson().dump());

  const Json report = first.ToJson();
  // The store is what the prefs hold at the end: MyCoins came from the file's own prefs and
  // total_Holder was written by Add.
  EXPECT_EQ(report["store"], Json::parse(R"({"MyCoins": 10, "total_Holder": 4})"));
  EXPECT_EQ(report["analytics"], Json::parse(R"([{"type": "event", "name": "Coins_Added", "params": {"value": 0}}])"));
  // Step 6 lists one raised event, then one field, then MyCoins, so index 2 is the MyCoins row as
  // long as checks are reported in that order. Adding a check ahead of it moves the index.
  const Json& check = report["checks"][2];
  EXPECT_EQ(check["step"], 6);
  EXPECT_EQ(check["check"], "prefs");
  EXPECT_EQ(check["target"], "MyCoins");
  EXPECT_EQ(check["expected"], 10);
  EXPECT_EQ(check["actual"], 10);
  EXPECT_EQ(check["passed"], true);
}

TEST_F(ScenarioRunnerTest, AGivenDataDirectoryKeepsTheLastStoreButEachScenarioStartsEmpty) {
  RunOptions options = Options();
  options.dataDir = (dir_ / "data").string();
  // Has no load and no checks. It still counts as passed, because nothing failed.
  const std::string writes = Write(R"({"name": "w", "steps": [{"set": {"prefs": {"Left": 1}}}, {"frames": 1}]})");
  // Left was written to the same data directory by the other scenario and must be absent here,
  // while Given comes from this file.
  const std::string reads = Write(R"({"name": "r", "prefs": {"Given": 2}, "steps": [{"expect": {"prefs": {"Left": null}}}]})");
  EXPECT_TRUE(RunScenarioFile(writes, options).passed());
  const ScenarioReport r = RunScenarioFile(reads, options);
  EXPECT_TRUE(r.passed()) << Failures(r);
  // Equality with the whole object shows that no other key was carried over from the first run.
  EXPECT_EQ(r.store, Json::parse(R"({"Given": 2})"));
  EXPECT_TRUE(fs::exists(dir_ / "data" / "prefs.db"));
}

TEST_F(ScenarioRunnerTest, TheCommandPrintsTheFailuresAndASummaryAndExitsNonZeroUnlessAllPassed) {
  const std::string pass = Write(R"({"name": "good", "steps": [{"load": "taxi"}, {"expect": {"scene": "taxi"}}]})");
  const std::string fail = Write(R"({"name": "bad", "steps": [{"load": "taxi"}, {"expect": {"scene": "MainMenu"}}]})");

  std::ostringstream out;
  EXPECT_EQ(RunScenarioCommand({pass, fail}, Options(), false, out), 1);
  // Passing scenarios print no line of their own; only failures and the closing count appear.
  EXPECT_EQ(out.str(), "bad: step 2: scene: expected \"MainMenu\", got \"taxi\"\n1 passed, 1 failed\n");

  std::ostringstream ok;
  // The same file given twice is run and counted twice.
  EXPECT_EQ(RunScenarioCommand({pass, pass}, Options(), false, ok), 0);
  EXPECT_EQ(ok.str(), "2 passed, 0 failed\n");

  std::ostringstream json;
  EXPECT_EQ(RunScenarioCommand({pass, fail}, Options(), true, json), 1);
  // Parsing the complete output fails if anything but the one JSON document is printed, so the
  // text summary must not be added in this mode.
  const Json doc = Json::parse(json.str());
  EXPECT_EQ(doc["passed"], 1);
  EXPECT_EQ(doc["failed"], 1);
  ASSERT_EQ(doc["scenarios"].size(), 2u);
  // Index 1 relies on the reports keeping the order of the arguments.
  EXPECT_EQ(doc["scenarios"][1]["name"], "bad");
  EXPECT_EQ(doc["scenarios"][1]["checks"][0]["actual"], "taxi");
}

TEST_F(ScenarioRunnerTest, TheExecutableRunsScenariosOnTheGameAssets) {
  // The executable runs with its own assets and not the fixture folder, so these scenarios name
  // only MainMenu as a scene to load and do not use the gadget, which is registered in the test
  // binary alone.
  const std::string pass = Write(R"({"name": "menu", "steps": [{"load": "MainMenu"}, {"expect": {"scene": "MainMenu"}}]})");
  const std::string fail = Write(R"({"name": "taxi", "steps": [{"load": "MainMenu"}, {"expect": {"scene": "taxi"}}]})");
  auto run = [&](const std::string& args, std::string& output) {
    // The shell splits the arguments at spaces, which is how two paths joined by a space become
    // two files. Standard error is dropped, so the output compared below is standard output alone.
    const std::string command = std::string(QL_QUADLINE_EXE) + " scenario " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    char buffer[512];
    // The caller passes the same string each time, and the loop below appends to it piece by
    // piece.
    output.clear();
    while (p && fgets(buffer, sizeof buffer, p)) output += buffer;
    // pclose waits for the process and returns a wait status, not the exit code, so it has to be
    // unpacked by the macros. A failed popen gives -1, which does not read as a normal exit, and
    // the result is then -1 and matches none of the expected codes.
    const int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string output;
  EXPECT_EQ(run(pass, output), 0);
  EXPECT_EQ(output, "1 passed, 0 failed\n");
  EXPECT_EQ(run(pass + " " + fail, output), 1);
  EXPECT_EQ(output, "taxi: step 2: scene: expected \"taxi\", got \"MainMenu\"\n1 passed, 1 failed\n");
  // An unknown option gives 2, which sets a wrongly used command apart from scenarios that ran and
  // failed with 1.
  EXPECT_EQ(run("--frobnicate " + pass, output), 2);
}

}  // namespace
}  // namespace ql::scenario
