// The ads controller as the persistent services create it, driving the local ad network.
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "ads/ads_controller.h"
#include "ads/ads_fixture.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

namespace {

// Preferences are cleared after the base set-up and before the base tear-down, so both clearings
// happen while the test's own data folder is set and before the engine is shut down. Each test
// therefore starts without a coin balance.
class AdsControllerTest : public qltest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    PlayerPrefs::DeleteAll();
    ServicesTest::TearDown();
  }
  // Both helpers ask for the local network again at each call, so a test that launches several
  // times keeps no reference from one launch to the next.
  static LocalAdNetwork& net() { return ads::Local(); }
  static const LocalAdNetwork::Counters& counters() { return ads::Local().counters(); }
};

TEST_F(AdsControllerTest, StartsTheNetworkShowsTheBannerAndRequestsAnInterstitial) {
  Launch();
  ASSERT_TRUE(AdsController::Instance);
  EXPECT_FALSE(net().initialized());  // the network starts with the controller, not its creation
  Engine::RunFrames(1);
  EXPECT_TRUE(net().clientSideCallbacks());
  EXPECT_EQ(net().userId(), net().advertiserId());
  EXPECT_TRUE(net().initialized());
  EXPECT_EQ(AdsController::appKey, "5f3a9c1e");
  EXPECT_EQ(counters().bannerDisplayRequests, 1);
  EXPECT_EQ(counters().interstitialLoadRequests, 1);
  // Loads answer after 0.5 s, which is 30 frames at 60 per second, so the interstitial requested
  // in the first frame is ready by the end of these.
  Engine::RunFrames(30);
  EXPECT_TRUE(net().bannerVisible());
  EXPECT_TRUE(net().isInterstitialReady());
  AdsController::Instance->HideBanner();
  EXPECT_FALSE(net().bannerVisible());
}

TEST_F(AdsControllerTest, ShowIWithNothingLoadedOnlyRequestsLoads) {
  Launch();
  Engine::RunFrames(1);
  net().SetInterstitialReady(false);
  AdsController::Instance->Show_I();
  AdsController::Instance->Show_I();
  // One second is longer than the 0.5 s load delay, so the loads have been answered by now. Still
  // nothing may appear: a Show_I that found nothing loaded is not made good later.
  Engine::RunFrames(60);
  EXPECT_EQ(counters().interstitialLoadRequests, 3);  // start-up's and one per call
  EXPECT_EQ(counters().interstitialsShown, 0);
  EXPECT_FALSE(FindObjectOfType<LocalAdvertPanel>());
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

// A dialog had slowed the game before the advert; the closed advert gives back full speed.
TEST_F(AdsControllerTest, InterstitialFreezesAndSilencesTheGameUntilClosedThenRequestsTheNext) {
  Launch();
  Engine::RunFrames(1);
  // Sets the fill directly, so the test need not wait out the load delay.
  net().SetInterstitialReady(true);
  // The scale before the advert is deliberately neither 0 nor 1. A controller that put back the
  // earlier scale would fail the check for 1.0 below.
  Time::SetTimeScale(0.001f);
  AdsController::Instance->Show_I();
  Engine::RunFrames(1);
  EXPECT_EQ(counters().interstitialsShown, 1);
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_TRUE(AudioSource::allPaused());
  // Read while the advert is still open, so the one extra request expected below can only come
  // from its closing.
  const int requests = counters().interstitialLoadRequests;

  // 120 frames are the 2 s an advert lasts. It has to close although the time scale is 0 all that
  // while.
  Engine::RunFrames(120);
  EXPECT_FALSE(net().advertShowing());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(AudioSource::allPaused());
  EXPECT_EQ(counters().interstitialLoadRequests, requests + 1);
}

// The network's own cap with its defaults: no interstitial in the first 60 s of a run, then at
// most one per 90 s. While capped it has no fill, so Show_I only asks for a load.
TEST_F(AdsControllerTest, TheNetworksCapKeepsInterstitialsOutOfTheFirstMinuteAndToOnePer90Seconds) {
  Launch("", /*capped=*/true);
  Engine::RunFrames(1);
  // Moves the run on to the given second, calls Show_I once and returns whether that call put an
  // advert up. The moments have to be given in ascending order, since frames only run forward.
  auto showAt = [&](double seconds) {
    // Turns the remaining time into frames at 60 per second. The unscaled clock is used because an
    // open advert stops the scaled one.
    Engine::RunFrames(static_cast<int>((seconds - Time::unscaledTime()) * 60.0));
    const int before = counters().interstitialsShown;
    const int loads = counters().interstitialLoadRequests;
    AdsController::Instance->Show_I();
    Engine::RunFrames(1);
    const bool shown = counters().interstitialsShown > before;
    if (!shown) {
      EXPECT_EQ(counters().interstitialLoadRequests, loads + 1) << "a Show_I that shows nothing asks for a load";
    }
    Engine::RunFrames(150);  // any advert closes (2 s) and the next load is answered (0.5 s)
    return shown;
  };
  struct Case {
    double at;  // seconds of real time into the run
    bool shown;
  };
  // The first call once the cap lifts finds nothing loaded (the capped loads had no fill): it
  // loads, and the next call shows.
  const Case cases[] = {{5, false}, {30, false}, {59, false}, {61, false}, {65, true},
                        {120, false}, {150, false}, {160, false}, {165, true}};
  for (const Case& c : cases) EXPECT_EQ(showAt(c.at), c.shown) << "Show_I at " << c.at << " s";
  EXPECT_EQ(counters().interstitialsShown, 2);
}

// Rewarded videos are the player's choice: never capped.
TEST_F(AdsControllerTest, RewardedVideosAreNotCapped) {
  Launch("", /*capped=*/true);
  // One second is enough for the video to load and lies far inside the first minute, in which the
  // same cap holds interstitials back.
  Engine::RunFrames(60);
  ASSERT_TRUE(net().isRewardedVideoAvailable());
  AdsController::Instance->Show_R();
  Engine::RunFrames(1);
  EXPECT_EQ(counters().rewardedVideosShown, 1);
}

TEST_F(AdsControllerTest, RewardedVideoAdds150CoinsAndFreezesWhileItPlays) {
  // An empty `coins` means the key is absent before the launch, as for a new player.
  struct Case {
    std::optional<int> coins;
    int expected;
  };
  // The last case would overflow an int: INT_MAX - 10 plus 150 has to stop at INT_MAX and not wrap
  // to a negative balance.
  const Case cases[] = {{std::nullopt, 150}, {40, 190}, {INT_MAX - 10, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PlayerPrefs::DeleteAll();
    if (c.coins) PlayerPrefs::SetInt("MyCoins", *c.coins);
    Launch();
    // No balance can be -1 here, so a callback that never ran shows up in the check below.
    int shown = -1;
    AdsController::rewardedBalanceChanged = [&shown](int balance) { shown = balance; };
    Engine::RunFrames(1);
    net().SetRewardedReady(true);
    AdsController::Instance->Show_R();
    Engine::RunFrames(1);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(AudioSource::allPaused());
    Engine::RunFrames(120);
    EXPECT_EQ(PlayerPrefs::GetInt("MyCoins", -1), c.expected);
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(AudioSource::allPaused());
  }
}

TEST_F(AdsControllerTest, ShowRWithoutAVideoDoesNothing) {
  Launch();
  Engine::RunFrames(1);
  net().SetRewardedReady(false);
  AdsController::Instance->Show_R();
  // 2.5 s is longer than a video lasts, so a reward paid at its end would have arrived. The key
  // must not even be created with 0.
  Engine::RunFrames(150);
  EXPECT_EQ(counters().rewardedVideosShown, 0);
  EXPECT_FALSE(PlayerPrefs::HasKey("MyCoins"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(AdsControllerTest, LogEventSendsTheActionWithItsLabelAndTheValue) {
  Launch();
  // The second argument becomes a parameter's key and the third its value; the number goes under
  // "value" as a 64-bit integer.
  AdsController::Instance->LogEvent("Mode_Selected", "CityMode", "ModeSelection", 0);
  AdsController::Instance->LogScreen("LevelSelection", "ModeSelection");
  const auto& sent = analytics::SentSinceLaunch();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, AnalyticsEvent::Type::Event);
  EXPECT_EQ(sent[0].name, "Mode_Selected");
  EXPECT_EQ(sent[0].params, (AnalyticsParams{{"CityMode", "ModeSelection"}, {"value", int64_t{0}}}));
  EXPECT_EQ(sent[1].type, AnalyticsEvent::Type::Screen);
  EXPECT_EQ(sent[1].name, "LevelSelection");
  EXPECT_EQ(sent[1].params, (AnalyticsParams{{"from_screen", "ModeSelection"}}));

  // The log file holds one JSON object per line, so its first line is the event and not the
  // screen.
  std::ifstream log(dataDir_ + "/analytics.jsonl");
  std::string first;
  ASSERT_TRUE(std::getline(log, first));
  EXPECT_EQ(nlohmann::json::parse(first).at("params"), nlohmann::json({{"CityMode", "ModeSelection"}, {"value", 0}}));
}

TEST_F(AdsControllerTest, InvalidAppKeyTurnsAdvertsOffWithOneLogLine) {
  // The keys fail in different ways: empty, upper case, one character short, one too many, a
  // letter beyond f, and a leading space that still gives the right length.
  for (const char* key : {"", "5F3A9C1E", "5f3a9c1", "5f3a9c1e0", "5f3a9c1g", " 5f3a9c1"}) {
    SCOPED_TRACE(key);
    Log::Clear();
    // The extra setting starts with a comma because Launch appends it straight after the closed
    // "ads" object.
    Launch(Str(R"(, "adAppKey": ")", key, "\""));
    Engine::RunFrames(1);
    AdsController::Instance->Show_I();
    AdsController::Instance->ShowBanner();
    AdsController::Instance->Show_R();
    Engine::RunFrames(60);

    // Everything above Info level is collected: three refused calls and a start-up together may
    // leave just one line.
    std::vector<std::string> said;
    for (const LogLine& l : Log::Lines())
      if (l.level != LogLevel::Info) said.push_back(l.text);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("adverts are off"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(dataDir_ + "/settings.json"), std::string::npos) << said[0];
    // The log must not repeat the rejected key. The empty key is left out because searching for an
    // empty string succeeds in every line.
    if (*key) {
      for (const LogLine& l : Log::Lines()) EXPECT_EQ(l.text.find(key), std::string::npos) << l.text;
    }
    EXPECT_FALSE(net().initialized());
    EXPECT_EQ(counters().interstitialLoadRequests, 0);
    EXPECT_EQ(counters().bannerDisplayRequests, 0);
    EXPECT_FALSE(net().bannerVisible());
  }
}

TEST_F(AdsControllerTest, ASecondControllerRemovesItselfAtOnce) {
  Launch();
  Engine::RunFrames(1);
  Ref<AdsController> first = AdsController::Instance;
  // No frame runs before the next check, so the copy has to be gone by the time Instantiate
  // returns.
  Ref<GameObject> copy = Instantiate(first->gameObject());
  EXPECT_FALSE(copy.live());
  EXPECT_EQ(AdsController::Instance, first);
  // A frame in which a surviving copy would have started and raised the counters from 1 to 2.
  Engine::RunFrames(1);
  EXPECT_EQ(counters().interstitialLoadRequests, 1);  // the copy never started anything
  EXPECT_EQ(counters().bannerDisplayRequests, 1);
}

TEST_F(AdsControllerTest, PauseFlagReachesTheNetwork) {
  Launch();
  Engine::RunFrames(1);
  Engine::SetApplicationPaused(true);
  EXPECT_TRUE(net().applicationPaused());
  Engine::SetApplicationPaused(false);
  EXPECT_FALSE(net().applicationPaused());
}

}  // namespace
