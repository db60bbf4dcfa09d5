// Every level can be finished by driving it: the autoplay driver plays each one through the
// player's controls on real physics. A driver that only holds the throttle must not finish
// them, so that the levels ask for steering. Each level is a case of its own, so that ctest
// spreads them over the cores; each is played in a process of its own, as the command does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>

#include "app/autoplay.h"
#include "platform/log.h"

namespace ql::autoplay {

// How ctest and gtest name a level in their output.
void PrintTo(const LevelRef& level, std::ostream* os) { *os << ModeInfo(level.mode).scene << " level " << level.level; }

namespace {

// Levels without a clock (Stunt levels that open with the fly-over, Survival) must be finished
// within this many seconds of driving.
constexpr double kNoClockParBound = 150.0;
// A level with a clock must be won with at least this share of its time left.
constexpr double kMinimumMarginPercent = 20.0;

// Faults of today's level data that the driver cannot mend, each with its reason. These levels
// still run and are still reported; only the named check is waived. Empty this list as the
// levels are rebuilt: a waived check that now holds is reported below.
enum class Check { Won, Coins, ThrottleFails };
struct KnownFault {
  GameMode mode;
  int first, last;  // levels first..last
  Check check;
  const char* reason;
};
const std::vector<KnownFault> kKnownLevelFaults = {};

const KnownFault* Waived(const LevelResult& r, Check check) {
  for (const KnownFault& f : kKnownLevelFaults)
    if (f.mode == r.mode && f.check == check && r.level >= f.first && r.level <= f.last) return &f;
  return nullptr;
}

// A waived check that holds after all: the list is out of date.
void NoteNowPassing(const LevelResult& r, Check check) {
  if (const KnownFault* f = Waived(r, check))
    std::printf("note: %s level %d passes a waived check now (\"%s\"): take it off kKnownLevelFaults\n",
                r.scene.c_str(), r.level, f->reason);
}

// One level, in a child process: a fresh launch, as `quadline autoplay` plays it.
LevelResult Play(const LevelRef& level, const char* driver) {
  PlayOptions o;
  o.driver = driver;
  o.jobs = 2;
  const std::vector<LevelResult> results = PlayLevels({level}, o);
  return results.empty() ? LevelResult{} : results.front();
}

class AutoplayLevel : public ::testing::TestWithParam<LevelRef> {
 protected:
  void SetUp() override { Log::SetEcho(false); }
  void TearDown() override { Log::SetEcho(true); }
};

TEST_P(AutoplayLevel, IsWonByDrivingWithTimeToSpareAndNoLossOfCoins) {
  const LevelResult r = Play(GetParam(), "route");
  ASSERT_EQ(r.level, GetParam().level);
  SCOPED_TRACE(r.Line());
  std::printf("%s\n", r.Line().c_str());
  if (!r.won) {
    if (const KnownFault* f = Waived(r, Check::Won)) {
      std::printf("  known level fault, not counted: %s\n", f->reason);
      return;
    }
    FAIL() << "not won: " << r.Line();
  }
  NoteNowPassing(r, Check::Won);
  if (r.hasClock()) {
    EXPECT_GE(r.marginPercent, kMinimumMarginPercent) << "too little time left";
  } else {
    EXPECT_LE(r.timeUsed, kNoClockParBound) << "a level without a clock took longer than its par bound";
  }
  if (r.coinsAfter < r.coinsBefore) {
    if (const KnownFault* f = Waived(r, Check::Coins)) std::printf("  known level fault, not counted: %s\n", f->reason);
    else ADD_FAILURE() << "winning lowered the coin balance from " << r.coinsBefore << " to " << r.coinsAfter;
  } else {
    NoteNowPassing(r, Check::Coins);
  }
}

using AutoplayThrottle = AutoplayLevel;

TEST_P(AutoplayThrottle, FullThrottleWithTheWheelCentredFails) {
  const LevelResult r = Play(GetParam(), "throttle");
  ASSERT_EQ(r.level, GetParam().level);
  std::printf("%s\n", r.Line().c_str());
  if (!r.won) {
    NoteNowPassing(r, Check::ThrottleFails);
    return;
  }
  if (const KnownFault* f = Waived(r, Check::ThrottleFails)) {
    std::printf("  known level fault, not counted: %s\n", f->reason);
    return;
  }
  ADD_FAILURE() << "won without steering: " << r.Line();
}

// From level 3 of each mode on, the levels must ask for steering.
std::vector<LevelRef> FromLevelThree() {
  std::vector<LevelRef> out;
  for (const LevelRef& l : AllLevels())
    if (l.level >= 3) out.push_back(l);
  return out;
}

// "taxi_3": the scene and the level, as ctest lists the case.
std::string LevelName(const ::testing::TestParamInfo<LevelRef>& info) {
  std::string name = Str(ModeInfo(info.param.mode).scene, "_", info.param.level);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutoplayLevel, ::testing::ValuesIn(AllLevels()), LevelName);
INSTANTIATE_TEST_SUITE_P(FromLevelThree, AutoplayThrottle, ::testing::ValuesIn(FromLevelThree()), LevelName);

// A level designer reading a failed run finds the level, what the driver went for and where
// the bike was: here the throttle driver rides a Loop Count level straight past its turn.
TEST(AutoplayReport, AFailedRunNamesTheLevelTheLastTargetAndThePosition) {
  Log::SetEcho(false);
  PlayOptions o;
  o.driver = "throttle";
  const LevelResult r = PlayLevel({GameMode::LoopCount, 1}, o);
  Log::SetEcho(true);
  ASSERT_FALSE(r.won);
  const std::string line = r.Line();
  EXPECT_NE(line.find("LoopCountMode level 1"), std::string::npos) << line;
  EXPECT_NE(line.find("NOT WON: "), std::string::npos) << line;
  EXPECT_NE(line.find("last target checkpoint /Levels/Level_1/"), std::string::npos) << line;
  char where[64];
  std::snprintf(where, sizeof where, "bike at (%.1f, %.1f, %.1f)", r.position.x, r.position.y, r.position.z);
  EXPECT_NE(line.find(where), std::string::npos) << line;
  EXPECT_GT(r.position.z, 20.0f) << "the bike was driven away from its spawn marker";
  // The JSON report carries the same.
  const LevelResult back = LevelResult::FromJson(r.ToJson());
  EXPECT_EQ(back.Line(), line);
}

int RunQuadline(const std::string& args, std::string& out) {
  const std::string command = std::string(QL_QUADLINE_EXE) + " autoplay " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  char buffer[512];
  out.clear();
  while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
  const int status = p ? pclose(p) : -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AutoplayCommand, WrongOptionsGetOneLineAndTheUsageWithStatusTwo) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"", "give --scene S [--level N], or --all"},
      {"--scene Nowhere", "'Nowhere' is not a gameplay scene"},
      {"--scene taxi --level 11", "taxi has levels 1 to 10, not 11"},
      {"--all --scene taxi", "--all plays every level"},
      {"--level 2", "--level needs --scene"},
      {"--scene taxi --driver sideways", "--driver"},
      {"--frobnicate", "frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(RunQuadline(c.args, out), 2);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Usage:"), std::string::npos) << out;
  }
  std::string out;
  EXPECT_EQ(RunQuadline("--help", out), 0);
  EXPECT_NE(out.find("--write-par"), std::string::npos) << out;
}

TEST(AutoplayCommand, WritesParTimesOfTheWonLevelsAndKeepsTheOthers) {
  const std::string dir = testing::TempDir() + "autoplay_par_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/par_times.json";
  {
    std::ofstream(file) << R"({"taxi": {"3": 99.5}, "GamePlay": {"1": 50.0}})";
  }
  std::vector<LevelResult> results(2);
  results[0].scene = "GamePlay", results[0].level = 1, results[0].won = true, results[0].timeUsed = 19.46;
  results[1].scene = "taxi", results[1].level = 3, results[1].won = false, results[1].timeUsed = 12.0;
  std::string error;
  ASSERT_TRUE(WriteParTimes(file, results, error)) << error;
  std::ifstream in(file);
  const nlohmann::json doc = nlohmann::json::parse(in);
  EXPECT_DOUBLE_EQ(doc["GamePlay"]["1"].get<double>(), 20.0) << "whole seconds, rounded up";
  EXPECT_DOUBLE_EQ(doc["taxi"]["3"].get<double>(), 99.5) << "a level not won keeps its par";
  {
    std::ofstream(file) << "not json";
  }
  EXPECT_FALSE(WriteParTimes(file, results, error));
  EXPECT_NE(error.find(file), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ql::autoplay
