/*
 * Runs the prefs command inside the test process on a store in a throwaway folder, and checks its
 * exit code, output and error text. Run passes the arguments on and captures both streams, so a
 * test can store values with one call and look at them with the next. Other tests examine the
 * folder itself, to show that reading leaves the files as they were. The last test works without
 * the fixture: it changes the process environment to see which data folder is picked by default.
 */
#include "app/prefs_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/launch.h"
#include "platform/log.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// In these tests the code is 0 for success, 1 when the store cannot give the answer (an absent
// key, an unreadable file) and 2 for a wrong command line.
struct Result {
  int code;
  std::string out;
  std::string err;
};

class PrefsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ql-prefs-cmd-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Log::SetEcho(false);
  }
  void TearDown() override {
    Log::SetEcho(true);
    std::error_code ec;
    // The overload with an error code does not throw when the removal fails.
    fs::remove_all(dir_, ec);
  }

  // The arguments begin with the action; the program name and "prefs" are not among them.
  Result Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunPrefsCommand(dir_.string(), args, out, err);
    return {code, out.str(), err.str()};
  }

  fs::path dir_;
};

TEST_F(PrefsCommandTest, SetPicksTheTypeFromTheValueAndGetAndDumpShowIt) {
  struct Case {
    const char* key;
    const char* value;
    const char* shown;
  };
  // Digits with an optional minus make an int, a decimal point makes a float, and whatever fits
  // neither is text, such as "+3" or "1.2.3". Text is shown quoted and escaped, so a newline in a
  // value does not break the one-line output.
  const Case cases[] = {
      {"MyCoins", "100", "int 100"},
      {"DebugTime", "-3", "int -3"},
      {"BestScore", "12.5", "float 12.5"},
      {"Whole", "3.0", "float 3.0"},
      {"Half", "-.5", "float -0.5"},
      {"got", "1", "int 1"},
      {"LastRewardTime", "2024-05-01 10:00", "text \"2024-05-01 10:00\""},
      {"Version", "1.2.3", "text \"1.2.3\""},
      {"Plus", "+3", "text \"+3\""},
      {"Empty", "", "text \"\""},
      {"Quoted", "say \"hi\"\n", "text \"say \\\"hi\\\"\\n\""},
  };
  std::string dump;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Result set = Run({"set", c.key, c.value});
    EXPECT_EQ(set.code, 0) << set.err;
    const Result get = Run({"get", c.key});
    EXPECT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, std::string(c.shown) + "\n");
  }
  const Result all = Run({"dump"});
  EXPECT_EQ(all.code, 0);
  // The keys come in byte order, not in the order they were set: capitals sort before small
  // letters, which puts "got" last.
  EXPECT_EQ(all.out,
            "BestScore float 12.5\n"
            "DebugTime int -3\n"
            "Empty text \"\"\n"
            "Half float -0.5\n"
            "LastRewardTime text \"2024-05-01 10:00\"\n"
            "MyCoins int 100\n"
            "Plus text \"+3\"\n"
            "Quoted text \"say \\\"hi\\\"\\n\"\n"
            "Version text \"1.2.3\"\n"
            "Whole float 3.0\n"
            "got int 1\n");
}

TEST_F(PrefsCommandTest, WrongUsageAndAbsentKeysFailWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // A number out of range is refused, not stored as text: 99999999999 is above 2147483647, and
  // 1.0e99 is above the largest float, about 3.4e38.
  const Case cases[] = {
      {{}, 2, "needs an action"},
      {{"frob"}, 2, "unknown prefs action 'frob'"},
      {{"get"}, 2, "takes one KEY"},
      {{"get", "a", "b"}, 2, "takes one KEY"},
      {{"set", "MyCoins"}, 2, "takes a KEY and a VALUE"},
      {{"dump", "all"}, 2, "takes no arguments"},
      {{"reset", "now"}, 2, "takes no arguments"},
      {{"set", "MyCoins", "99999999999"}, 2, "does not fit a 32-bit int"},
      {{"set", "BestScore", "1.0e99"}, 2, "does not fit a 32-bit float"},
      {{"get", "Absent"}, 1, "no key 'Absent'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The usage text goes with code 2 only; an absent key is no mistake in the command line, so it
    // gets just the message.
    EXPECT_EQ(r.err.find("usage: quadline prefs") != std::string::npos, c.code == 2) << r.err;
  }
  EXPECT_EQ(Run({"dump"}).out, "");  // none of it wrote anything
}

TEST_F(PrefsCommandTest, ResetRemovesEveryKey) {
  ASSERT_EQ(Run({"set", "MyCoins", "100"}).code, 0);
  ASSERT_EQ(Run({"set", "got", "x"}).code, 0);
  const Result reset = Run({"reset"});
  EXPECT_EQ(reset.code, 0) << reset.err;
  EXPECT_EQ(Run({"dump"}).out, "");
  EXPECT_EQ(Run({"get", "MyCoins"}).code, 1);
}

TEST_F(PrefsCommandTest, ReadingADirectoryWithoutAStoreCreatesNothing) {
  const Result dump = Run({"dump"});
  EXPECT_EQ(dump.code, 0);
  EXPECT_EQ(dump.out, "");
  // Opening the store for writing would have left a file here.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// dump and get only look: a damaged store is reported with a non-zero exit and left exactly as
// it was (never moved aside, never replaced by an empty one), and a sound one gains no files.
TEST_F(PrefsCommandTest, InspectingTouchesNothingAndReportsADamagedStore) {
  // Sorted because a directory is listed in no fixed order. Comparing names also catches a side
  // file or a renamed store.
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto bytes = [&] {
    std::ifstream in(dir_ / "prefs.db", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Case {
    const char* name;
    std::string content;  // empty: a sound store written by `set`
    int code;
    const char* message;
  };
  // The second case is wrong from its first byte. The third starts with a valid SQLite signature,
  // so the damage lies behind it; the explicit length 16 keeps the signature's closing zero byte.
  const Case cases[] = {
      {"sound", "", 0, ""},
      {"not a database", std::string(5000, 'x'), 1, "cannot read the preferences"},
      {"header then garbage", std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a'), 1,
       "cannot read the preferences"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an empty folder keeps one case's damaged store from reaching the next.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.content.empty()) {
      ASSERT_EQ(Run({"set", "MyCoins", "54321"}).code, 0);
    } else {
      std::ofstream(dir_ / "prefs.db", std::ios::binary) << c.content;
    }
    const std::vector<std::string> before = names();
    const std::string content = bytes();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump"}, {"get", "MyCoins"}}) {
      const Result r = Run(args);
      EXPECT_EQ(r.code, c.code) << args[0] << ": " << r.err;
      // The sound case has an empty message, which is found in any text, so only the damaged ones
      // are really tested here.
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      if (c.code == 0) {
        EXPECT_NE(r.out.find("int 54321"), std::string::npos) << r.out;
      }
      EXPECT_EQ(names(), before) << args[0];
      // Compared inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
      EXPECT_TRUE(bytes() == content) << args[0] << " changed the file";
    }
  }
}

// With nowhere of the user's own to keep it, the store goes beside the game, and the log says
// exactly where.
TEST(DefaultDataDir, WithoutHomeOrXdgSaysWhereTheStoreIs) {
  const char* names[] = {"XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    // The value is copied before unsetenv, which may invalidate the pointer. An unset variable is
    // kept apart from an empty one.
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  Log::SetEcho(false);
  Log::Clear();
  const std::string dir = DefaultDataDir();
  // Both variables are put back before the checks, so later tests in this process see the user's
  // environment; one that was unset stays unset.
  for (size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
  }
  EXPECT_EQ(dir, (fs::current_path() / ".quadline").string());
  EXPECT_TRUE(Log::Contains("the store and the analytics log are kept in " + dir)) << dir;
  Log::SetEcho(true);
}

}  // namespace
}  // namespace ql
