// The ad network, analytics log and build settings the ads controller stands on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

using namespace ql;
namespace fs = std::filesystem;

namespace {

// Checks three layers in turn: merging a base and an override settings file, appending analytics
// lines to disk, and the local ad network's cycle of loading, showing and closing. Each fixture
// works in a temporary folder of its own and deletes it afterwards. The engine-backed tests point
// the data folder there, write an override if they need one, launch, and then move time on by
// running frames, 60 to the second. Ad callbacks append their names to a journal, so a test can
// compare both which callbacks came and in what order.
std::string MakeTempDir(const char* prefix) {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string, and
  // it holds the folder's path afterwards. On failure the result is empty, which both fixtures
  // assert against before they use the path.
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The temporary stream truncates any earlier file and closes at the end of the statement, so the
// text is flushed before a loader opens the file.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened gives no lines, so its absence shows up in the caller's count
// check.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- Settings ------------------------------------------------------------------------------

const char* kBase = R"({
  "adAppKey": "0a1b2c3d",
  "storeUrl": "https://store.example/game", "privacyUrl": "https://game.example/privacy",
  "socialUrl": "https://social.example/game", "videoUrl": "https://video.example/game",
  "developerUrl": "https://store.example/dev",
  "ads": {"fill": true, "loadDelaySeconds": 0.5, "advertSeconds": 3},
  "qualityLevels": ["a", "b", "c", "d", "e", "f"]
})";

// Only the base file is written up front. override_ is just a path until a test puts a file, a
// FIFO or a folder there.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("ql-settings");
    ASSERT_FALSE(dir_.empty());
    base_ = dir_ + "/base.json";
    override_ = dir_ + "/override.json";
    WriteFile(base_, kBase);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_, base_, override_;
};

// The nested "ads" object is merged key by key: naming only "fill" must leave the base's 0.5 s
// delay and 3 s advert length in place.
TEST_F(SettingsTest, OverrideReplacesOnlyTheKeysItNames) {
  WriteFile(override_, R"({"storeUrl": "https://other.example/game", "ads": {"fill": false}, "adAppKey": "ffffffff"})");
  std::vector<std::string> errors;
  Settings s = LoadSettings(base_, override_, errors);
  // gtest evaluates the streamed part only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s.storeUrl, "https://other.example/game");
  EXPECT_EQ(s.privacyUrl, "https://game.example/privacy");
  EXPECT_FALSE(s.ads.fill);
  EXPECT_DOUBLE_EQ(s.ads.loadDelaySeconds, 0.5);
  EXPECT_DOUBLE_EQ(s.ads.advertSeconds, 3.0);
  EXPECT_EQ(s.adAppKey, "ffffffff");
  // The settings also record which file supplied the ad key, so an override of the key must change
  // its source as well.
  EXPECT_EQ(s.adAppKeySource, override_);
  EXPECT_EQ(s.qualityLevels.size(), 6u);
}

// Both calls append to one error list. The first must leave it empty, so the single entry at the
// end can only come from the missing base.
TEST_F(SettingsTest, MissingOverrideIsNoErrorMissingBaseIs) {
  std::vector<std::string> errors;
  LoadSettings(base_, dir_ + "/absent.json", errors);
  EXPECT_TRUE(errors.empty());
  LoadSettings(dir_ + "/absent.json", "", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("absent.json"), std::string::npos);
}

// A bad value in the override names the file and the key, and the base's value stays.
TEST_F(SettingsTest, BadOverrideValuesAreNamedAndIgnored) {
  struct Case {
    std::string json;
    std::string message;
  };
  // Each text holds one fault, so exactly one message is expected. The two huge numbers fail at
  // different stages: 1e300 fits a double and is stopped by the range check, while 1e400 does not
  // fit and is stopped by the parser, column 34 being the last digit of the number. The 200 nested
  // arrays exceed the limit of 128.
  const Case cases[] = {
      {R"({"adAppKey": 12})", "\"adAppKey\": expected a text"},
      {R"({"storeUrl": "http://store.example/game"})", "\"storeUrl\": expected an https:// address"},
      {R"({"videoUrl": "https://"})", "\"videoUrl\": expected an https:// address"},
      {R"({"ads": {"advertSeconds": -2}})", "\"ads.advertSeconds\": expected 0 to 86400 seconds"},
      {R"({"ads": {"loadDelaySeconds": -1}})", "\"ads.loadDelaySeconds\": expected 0 to 86400 seconds"},
      {R"({"ads": {"loadDelaySeconds": 1e300}})", "\"ads.loadDelaySeconds\": expected 0 to 86400 seconds, got 1e+300"},
      {R"({"ads": {"loadDelaySeconds": 1e400}})", "line 1, column 34: not valid JSON (number overflow parsing '1e400')"},
      {R"({"qualityLevels": )" + std::string(200, '[') + std::string(200, ']') + "}",
       "/0/0: nesting deeper than 128 levels"},
      {R"({"ads": {"fill": "yes"}})", "\"ads.fill\": expected true or false"},
      {R"({"ads": {"interstitialIntervalSeconds": -90}})", "\"ads.interstitialIntervalSeconds\": expected 0 to 86400 seconds"},
      {R"({"ads": {"fil": false}})", "\"ads.fil\": unknown key"},
      {R"({"qualityLevels": ["low", "high"]})", "\"qualityLevels\": expected an array of 6 names"},
      {R"({"adsAppKey": "0a1b2c3d"})", "\"adsAppKey\": unknown key"},
      {R"({"storeUrl": "https://)", "not valid JSON"},
  };
  std::vector<std::string> none;
  const Settings base = LoadSettings(base_, "", none);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    WriteFile(override_, c.json);
    std::vector<std::string> errors;
    Settings s = LoadSettings(base_, override_, errors);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this asks whether the
    // message starts with the file's path.
    EXPECT_EQ(errors[0].rfind(override_, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    // Comparing the whole Settings shows that a refused value neither replaces its own key nor
    // disturbs another one.
    EXPECT_EQ(s, base);
  }
}

// What is not a regular file is refused at once, without reading it or waiting for a writer.
TEST_F(SettingsTest, AnOverrideThatIsNoRegularFileIsRefusedAtOnce) {
  // ASSERT_EQ needs a function returning void, and a failure leaves only the lambda, not the test.
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
  // opened the path would hang here.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(override_.c_str(), 0600), 0); }},
      {"folder", [&] { std::filesystem::create_directory(override_); }},
  };
  std::vector<std::string> none;
  const Settings base = LoadSettings(base_, "", none);
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Removes what the previous case made; the folder could not be created while the FIFO still
    // has that name.
    std::filesystem::remove_all(override_);
    make();
    std::vector<std::string> errors;
    EXPECT_EQ(LoadSettings(base_, override_, errors), base);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(override_ + ": is ", 0), 0u) << errors[0];
  }
  std::filesystem::remove_all(override_);
}

TEST(ShippedSettings, LoadCleanlyWithAUsableAdKey) {
  std::vector<std::string> errors;
  Settings s = LoadSettings(std::string(QL_SOURCE_ASSETS) + "/settings.json", "", errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(IsValidAdAppKey(s.adAppKey));
  EXPECT_DOUBLE_EQ(s.ads.interstitialFirstSeconds, 60.0) << "no interstitial in the first minute of a run";
  EXPECT_DOUBLE_EQ(s.ads.interstitialIntervalSeconds, 90.0) << "and at most one per 90 s";
  for (const std::string* url : {&s.storeUrl, &s.privacyUrl, &s.socialUrl, &s.videoUrl, &s.developerUrl})
    EXPECT_EQ(url->rfind("https://", 0), 0u) << *url;
}

// ---- Engine-backed fixture ------------------------------------------------------------------

class LaunchTest : public ::testing::Test {
 protected:
  // The log is emptied because one test counts warnings in it. The data folder is set before any
  // launch, so overrides and the analytics file stay inside the temporary folder.
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    dataDir_ = MakeTempDir("ql-ads");
    ASSERT_FALSE(dataDir_.empty());
    settings::SetDataDir(dataDir_);
  }
  void TearDown() override {
    // The engine stops first, while its data folder still exists.
    Engine::Shutdown();
    settings::SetDataDir("");
    fs::remove_all(dataDir_);
    Log::SetEcho(true);
  }
  // A launch with only the engine: no persistent services.
  void Launch() {
    // Tests call this again without Engine::Shutdown() to stand for a second launch over the same
    // data folder.
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
  }
  // Both callers write the override before Launch(), so that the launch finds it.
  void WriteOverride(const std::string& json) { WriteFile(dataDir_ + "/settings.json", json); }
  std::string dataDir_;
};

// ---- Analytics -----------------------------------------------------------------------------

using AnalyticsTest = LaunchTest;

TEST_F(AnalyticsTest, LinesAreJsonAppendedAcrossLaunches) {
  Launch();
  analytics::LogEvent("Pause_Button_Clicked", {{"ShowPauseDialog", "ButtonClick"}, {"value", int64_t{0}}});
  // Sixty frames move the clock by exactly one second, which is why the screen line is expected at
  // one second past the hour.
  Engine::RunFrames(60);
  analytics::LogScreen("MainMenu", {{"from_screen", "Splash"}});
  Launch();
  // A launch empties the list in memory but not the file. At the end the file therefore has three
  // lines while the list has only "Next".
  EXPECT_TRUE(analytics::SentSinceLaunch().empty());
  analytics::LogEvent("Next", {});

  std::vector<std::string> lines = ReadLines(dataDir_ + "/analytics.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  std::vector<nlohmann::json> parsed;
  for (const std::string& l : lines) {
    // With exceptions switched off, bad text comes back as a discarded value, so the check below
    // can print the offending line.
    nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << l;
    LocalTime t;
    EXPECT_TRUE(Device::ParseIsoTime(j.at("time").get<std::string>(), t)) << l;
    parsed.push_back(j);
  }
  EXPECT_EQ(parsed[0].at("type"), "event");
  EXPECT_EQ(parsed[0].at("name"), "Pause_Button_Clicked");
  EXPECT_EQ(parsed[0].at("params"), nlohmann::json({{"ShowPauseDialog", "ButtonClick"}, {"value", 0}}));
  EXPECT_EQ(parsed[1].at("type"), "screen");
  EXPECT_EQ(parsed[1].at("name"), "MainMenu");
  EXPECT_EQ(parsed[1].at("params"), nlohmann::json({{"from_screen", "Splash"}}));
  EXPECT_EQ(parsed[1].at("time"), "2026-01-01T10:00:01.0000000+00:00");  // a second of frames later
  EXPECT_EQ(parsed[2].at("name"), "Next");
  // An event without parameters still writes an empty object; at() would throw if the key were
  // left out.
  EXPECT_EQ(parsed[2].at("params"), nlohmann::json::object());

  ASSERT_EQ(analytics::SentSinceLaunch().size(), 1u);
  EXPECT_EQ(analytics::SentSinceLaunch()[0].name, "Next");
}

TEST_F(AnalyticsTest, UnwritableLogWarnsOnceAndKeepsEventsInMemory) {
  // Nothing can be created beneath a regular file, so the log cannot be opened whatever the user's
  // permissions are.
  WriteFile(dataDir_ + "/blocker", "");
  settings::SetDataDir(dataDir_ + "/blocker");  // a file where the folder should be
  Launch();
  analytics::LogEvent("A", {});
  analytics::LogEvent("B", {});
  int warnings = 0;
  // The condition adds 1 for a line that is not at Info level and mentions analytics. Two events
  // that cannot be written must still give a sum of 1.
  for (const LogLine& l : Log::Lines()) warnings += l.level != LogLevel::Info && l.text.find("analytics") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(analytics::SentSinceLaunch().size(), 2u);
}

// ---- Local ad network ----------------------------------------------------------------------

AdCallbacks Recording(std::vector<std::string>& journal) {
  // The callbacks hold a reference to the journal, so the vector must outlive their use. It is a
  // fixture member, and TearDown() shuts the engine down before the fixture is destroyed.
  AdCallbacks c;
  auto note = [&journal](const char* what) { return [&journal, what] { journal.push_back(what); }; };
  // Failures are recorded as name and code, for instance "interstitialLoadFailed 509", so one
  // string comparison covers both.
  auto noteError = [&journal](const char* what) {
    return [&journal, what](const AdError& e) { journal.push_back(Str(what, " ", e.code)); };
  };
  c.bannerLoaded = note("bannerLoaded");
  c.bannerLoadFailed = noteError("bannerLoadFailed");
  c.interstitialReady = note("interstitialReady");
  c.interstitialLoadFailed = noteError("interstitialLoadFailed");
  c.interstitialShowSucceeded = note("interstitialShowSucceeded");
  c.interstitialShowFailed = noteError("interstitialShowFailed");
  c.interstitialOpened = note("interstitialOpened");
  c.interstitialClosed = note("interstitialClosed");
  c.interstitialClicked = note("interstitialClicked");
  c.rewardedVideoOpened = note("rewardedVideoOpened");
  c.rewardedVideoClosed = note("rewardedVideoClosed");
  // The flag is printed as 1 or 0, which gives entries such as "rewardedAvailable 1".
  c.rewardedVideoAvailabilityChanged = [&journal](bool a) { journal.push_back(Str("rewardedAvailable ", a)); };
  c.rewardedVideoStarted = note("rewardedVideoStarted");
  c.rewardedVideoEnded = note("rewardedVideoEnded");
  c.rewardedVideoRewarded = [&journal](const AdReward&) { journal.push_back("rewardedVideoRewarded"); };
  c.rewardedVideoShowFailed = noteError("rewardedVideoShowFailed");
  return c;
}

class LocalAdNetworkTest : public LaunchTest {
 protected:
  // The override is written before the launch, and the callbacks are set before Init(), after
  // which the rewarded video loads unasked. Tests with several cases call this once per case; the
  // counters are expected to start from zero each time.
  void Start(bool fill) {
    // No frequency cap here: these cases are about loading and showing.
    WriteOverride(Str(R"({"ads": {"fill": )", fill ? "true" : "false",
                      R"(, "loadDelaySeconds": 0.5, "advertSeconds": 2, "interstitialFirstSeconds": 0, )",
                      R"("interstitialIntervalSeconds": 0}})"));
    Launch();
    net().SetCallbacks(Recording(journal_));
    net().Init("0a1b2c3d");
  }
  static LocalAdNetwork& net() { return ads::Local(); }
  // The reference is empty when no advert is on screen, which is how the tests see that one has
  // closed.
  static Ref<LocalAdvertPanel> Panel() { return FindObjectOfType<LocalAdvertPanel>(); }
  // The callbacks of one kind of advert (the rewarded video loads by itself alongside).
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& e : journal_)
      if (e.rfind(kind, 0) == 0) out.push_back(e);
    return out;
  }
  std::vector<std::string> journal_;
};

TEST_F(LocalAdNetworkTest, InterstitialLoadIsAnsweredAfterTheDelay) {
  struct Case {
    const char* name;
    bool fill;
    int control;  // -1 none, else SetInterstitialReady(control) right after the request
    int frames;   // until the answer
    const char* answer;
  };
  // A delay of 0.5 s is 30 frames: the loop runs 29, expects silence, and looks for the answer
  // after one more. The last case has a count of 1, so it runs 0 frames first. That shows
  // SetInterstitialReady() does not call back by itself but leaves the answer to the next frame.
  const Case cases[] = {
      {"fill", true, -1, 30, "interstitialReady"},
      {"no fill", false, -1, 30, "interstitialLoadFailed 509"},
      {"fill withdrawn while loading", true, 0, 30, "interstitialLoadFailed 509"},
      {"made ready at once", false, 1, 1, "interstitialReady"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal_.clear();
    Start(c.fill);
    net().LoadInterstitial();
    if (c.control >= 0) net().SetInterstitialReady(c.control == 1);
    Engine::RunFrames(c.frames - 1);
    EXPECT_TRUE(Of("interstitial").empty());
    Engine::RunFrames(1);
    EXPECT_EQ(Of("interstitial"), std::vector<std::string>{c.answer});
    EXPECT_EQ(net().isInterstitialReady(), std::string(c.answer) == "interstitialReady");
    EXPECT_EQ(net().counters().interstitialLoadRequests, 1);
  }
}

TEST_F(LocalAdNetworkTest, ShownAdvertClosesItselfAfterItsRealSecondsEvenWhenTimeIsFrozen) {
  Start(true);
  net().SetInterstitialReady(true);
  // This frame delivers the pending interstitialReady, so the journal can be cleared and then
  // holds only what showing produces.
  Engine::RunFrames(1);
  journal_.clear();
  // Scaled time now stands still, so the advert can close only if it counts unscaled time.
  Time::SetTimeScale(0.0f);
  net().ShowInterstitial();
  EXPECT_FALSE(net().isInterstitialReady());
  ASSERT_TRUE(Panel());
  // The advert lasts 2 s, or 120 frames: it must still be up after 119 and gone after one more.
  Engine::RunFrames(119);
  EXPECT_TRUE(net().advertShowing());
  EXPECT_EQ(Of("interstitial"), (std::vector<std::string>{"interstitialOpened", "interstitialShowSucceeded"}));
  Engine::RunFrames(1);
  EXPECT_FALSE(net().advertShowing());
  EXPECT_FALSE(Panel());
  EXPECT_EQ(Of("interstitial").back(), "interstitialClosed");
  EXPECT_EQ(net().counters().interstitialsShown, 1);

  net().ShowInterstitial();  // the one shown is used up
  Engine::RunFrames(1);
  EXPECT_EQ(Of("interstitial").back(), "interstitialShowFailed 520");
  EXPECT_EQ(net().counters().interstitialsShown, 1);
}

// Only a video watched to its end pays; the panel's close control ends it early.
TEST_F(LocalAdNetworkTest, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
  for (bool closeEarly : {false, true}) {
    SCOPED_TRACE(closeEarly ? "closed early" : "watched");
    journal_.clear();
    Start(true);
    Engine::RunFrames(30);  // loads by itself once initialised
    ASSERT_TRUE(net().isRewardedVideoAvailable());
    net().ShowRewardedVideo();
    Engine::RunFrames(1);
    ASSERT_TRUE(Panel());
    if (closeEarly) {
      Ref<Button> close = Panel()->gameObject().FindChild("Close")->GetComponent<Button>();
      ASSERT_TRUE(close);
      EXPECT_TRUE(close->Click());
      Engine::RunFrames(1);
    } else {
      // These are the 2 s of the advert; the frame already run above comes on top.
      Engine::RunFrames(120);
    }
    // Availability drops before the video opens, and after a full viewing the reward comes before
    // the close. The whole journal is compared, because no banner or interstitial is requested
    // here.
    std::vector<std::string> expected = {"rewardedAvailable 1", "rewardedAvailable 0", "rewardedVideoOpened",
                                         "rewardedVideoStarted"};
    if (!closeEarly) expected.insert(expected.end(), {"rewardedVideoEnded", "rewardedVideoRewarded"});
    expected.push_back("rewardedVideoClosed");
    EXPECT_EQ(journal_, expected);
    EXPECT_FALSE(Panel());
    // The next video needs the same 0.5 s, 30 frames, to load.
    Engine::RunFrames(30);
    EXPECT_TRUE(net().isRewardedVideoAvailable());  // the next one loads by itself
  }
}

TEST_F(LocalAdNetworkTest, BannerShowsOnceLoadedUntilHidden) {
  for (bool fill : {true, false}) {
    SCOPED_TRACE(fill ? "fill" : "no fill");
    journal_.clear();
    Start(fill);
    net().LoadBanner(BannerSize::Standard, BannerPosition::Top);
    // The display request arrives before the banner has loaded and must be remembered: nothing is
    // visible for 29 frames, then the banner appears on the 30th together with its load. Without
    // fill it stays hidden.
    net().DisplayBanner();
    Engine::RunFrames(29);
    EXPECT_FALSE(net().bannerVisible());
    Engine::RunFrames(1);
    EXPECT_EQ(net().bannerVisible(), fill);
    EXPECT_EQ(Of("banner"), std::vector<std::string>{fill ? "bannerLoaded" : "bannerLoadFailed 509"});
    net().HideBanner();
    EXPECT_FALSE(net().bannerVisible());
    // The counters record requests, not results, so they read the same with and without fill.
    EXPECT_EQ(net().counters().bannerDisplayRequests, 1);
    EXPECT_EQ(net().counters().bannerHideRequests, 1);
  }
}

TEST_F(LocalAdNetworkTest, NothingLoadsBeforeInitialisation) {
  // Start() would call Init(), so the launch is done by hand. With a delay of zero, waiting cannot
  // explain the failures, which carry 508 instead of the 509 used for no fill.
  WriteOverride(R"({"ads": {"loadDelaySeconds": 0}})");
  Launch();
  net().SetCallbacks(Recording(journal_));
  net().LoadInterstitial();
  net().LoadBanner(BannerSize::Standard, BannerPosition::Top);
  Engine::RunFrames(2);
  EXPECT_EQ(journal_, (std::vector<std::string>{"interstitialLoadFailed 508", "bannerLoadFailed 508"}));
  EXPECT_FALSE(net().isRewardedVideoAvailable());
}

}  // namespace
