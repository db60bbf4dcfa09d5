#pragma once
// The ad network as the game sees it: a top banner, interstitials and rewarded videos, with the
// callbacks a mediation SDK delivers. Callbacks always arrive on the main thread, after the
// frame's LateUpdate (of the next frame, for a call made between frames), never inside the call
// that caused them.
//
// One back end here, LocalAdNetwork: it fills (or not), answers loads after a delay and keeps a
// shown advert up for a while, all from settings (settings.h, "ads") and from the control calls
// that tests and the scenario runner use. Like a real network it caps how often interstitials
// show, on its side: none early in a run and at most one per interval; while capped it reports
// no fill (no interstitial ready, loads fail), so the game only keeps asking. Rewarded videos
// are never capped. Its full-screen adverts are panels of the game's own
// UI (prefab "advert") with a close control.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

struct AdError {
  int code = 0;
  std::string description;
};

struct AdReward {
  std::string name;
  int amount = 0;
};

enum class BannerSize { Standard };
enum class BannerPosition { Top, Bottom };

// The 21 callbacks. Any may be left empty.
struct AdCallbacks {
  std::function<void()> bannerLoaded;
  std::function<void(const AdError&)> bannerLoadFailed;
  std::function<void()> bannerClicked;
  std::function<void()> bannerScreenPresented;
  std::function<void()> bannerScreenDismissed;
  std::function<void()> bannerLeftApplication;

  std::function<void()> interstitialReady;
  std::function<void(const AdError&)> interstitialLoadFailed;
  std::function<void()> interstitialShowSucceeded;
  std::function<void(const AdError&)> interstitialShowFailed;
  std::function<void()> interstitialClicked;
  std::function<void()> interstitialOpened;
  std::function<void()> interstitialClosed;

  std::function<void()> rewardedVideoOpened;
  std::function<void()> rewardedVideoClosed;
  std::function<void(bool available)> rewardedVideoAvailabilityChanged;
  std::function<void()> rewardedVideoStarted;
  std::function<void()> rewardedVideoEnded;
  std::function<void(const AdReward&)> rewardedVideoRewarded;
  std::function<void(const AdError&)> rewardedVideoShowFailed;
  std::function<void()> rewardedVideoClicked;
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;

  // Rewards are reported to the app rather than to a server.
  virtual void SetClientSideCallbacks(bool on) = 0;
  virtual std::string advertiserId() const = 0;
  virtual void SetUserId(const std::string& id) = 0;
  // Writes a diagnostic of the integration to the log.
  virtual void ValidateIntegration() = 0;
  virtual void SetCallbacks(AdCallbacks callbacks) = 0;
  virtual void Init(const std::string& appKey) = 0;
  virtual void OnApplicationPause(bool paused) = 0;

  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
  virtual void DisplayBanner() = 0;
  virtual void HideBanner() = 0;

  virtual void LoadInterstitial() = 0;
  virtual bool isInterstitialReady() const = 0;
  virtual void ShowInterstitial() = 0;

  // Rewarded videos load by themselves once the network is initialised.
  virtual bool isRewardedVideoAvailable() const = 0;
  virtual void ShowRewardedVideo() = 0;
};

// Error codes of the local network.
enum AdErrorCode : int {
  kAdNotInitialized = 508,
  kAdNoFill = 509,
  kAdAlreadyShowing = 510,
  kAdNotReady = 520,
};

class LocalAdNetwork final : public AdNetwork {
 public:
  void SetClientSideCallbacks(bool on) override { s_.clientSideCallbacks = on; }
  std::string advertiserId() const override;
  void SetUserId(const std::string& id) override { s_.userId = id; }
  void ValidateIntegration() override;
  void SetCallbacks(AdCallbacks callbacks) override { s_.callbacks = std::move(callbacks); }
  void Init(const std::string& appKey) override;
  void OnApplicationPause(bool paused) override { s_.paused = paused; }

  void LoadBanner(BannerSize size, BannerPosition position) override;
  void DisplayBanner() override;
  void HideBanner() override;

  void LoadInterstitial() override;
  bool isInterstitialReady() const override { return s_.interstitial == Stock::Ready && !interstitialCapped(); }
  void ShowInterstitial() override;

  bool isRewardedVideoAvailable() const override { return s_.rewarded == Stock::Ready; }
  void ShowRewardedVideo() override;

  // ---- Control (tests, the scenario runner) -------------------------------------------------
  // true: an interstitial is ready now and later loads fill; false: none is ready and loads
  // (also one under way) find no fill.
  void SetInterstitialReady(bool ready);
  // The same for rewarded videos.
  void SetRewardedReady(bool ready);
  // Real time a shown advert stays up before it closes by itself (0: it closes in the next frame).
  void SetAdvertSeconds(double seconds);
  // The interstitial cap, in real seconds: none before `firstSeconds` from the start of the run,
  // then at most one per `intervalSeconds` (0 and 0: no cap).
  void SetInterstitialCap(double firstSeconds, double intervalSeconds);
  // True while the cap holds interstitials back.
  bool interstitialCapped() const;

  struct Counters {
    int interstitialLoadRequests = 0;
    int interstitialsShown = 0;
    int rewardedVideosShown = 0;
    int bannerDisplayRequests = 0;
    int bannerHideRequests = 0;
  };
  const Counters& counters() const { return s_.counters; }
  // Loaded, asked for and not hidden since.
  bool bannerVisible() const { return s_.bannerLoaded && s_.bannerWanted; }
  bool advertShowing() const { return s_.showing != Showing::None; }
  bool initialized() const { return s_.initialized; }
  bool applicationPaused() const { return s_.paused; }
  const std::string& userId() const { return s_.userId; }
  bool clientSideCallbacks() const { return s_.clientSideCallbacks; }

  // The advert's close control; a rewarded video closed before its end earns nothing.
  void CloseAdvert();
  // A tap on the advert itself.
  void ClickAdvert();

  // ---- Engine -----------------------------------------------------------------------------
  // Once per frame: answers due loads, closes an advert whose time is up, delivers callbacks.
  void Tick();
  // A new launch: nothing loaded, counters at zero, settings read afresh.
  void Reset();

 private:
  enum class Stock { None, Loading, Ready };
  enum class Showing { None, Interstitial, Rewarded };

  void Configure();
  void Post(std::function<void(const AdCallbacks&)> call);
  void StartLoad(Stock& stock, int64_t& due);
  void Open(Showing kind);
  void Close(bool finished);
  int64_t Now() const;

  // Everything a new launch forgets.
  struct State {
    bool configured = false;
    bool clientSideCallbacks = false;
    bool initialized = false;
    bool paused = false;
    std::string userId;
    AdCallbacks callbacks;
    std::vector<std::function<void(const AdCallbacks&)>> posted;

    bool bannerFill = true;
    bool interstitialFill = true;
    bool rewardedFill = true;
    int64_t loadDelay = 0;     // ticks of real time
    int64_t advertLength = 0;  // ticks of real time
    int64_t runStart = 0;      // when the network was first used in this run
    int64_t capFirst = 0;      // ticks of real time
    int64_t capInterval = 0;   // ticks of real time
    bool interstitialShownBefore = false;
    int64_t lastInterstitialShown = 0;

    bool bannerLoading = false, bannerLoaded = false, bannerWanted = false;
    int64_t bannerDue = 0;
    Stock interstitial = Stock::None;
    int64_t interstitialDue = 0;
    Stock rewarded = Stock::None;
    int64_t rewardedDue = 0;

    Showing showing = Showing::None;
    int64_t closeDue = 0;
    Ref<GameObject> panel;
    Counters counters;
  };
  State s_;
};

namespace ads {
// The network the game uses: the local one unless another was installed.
AdNetwork& Network();
LocalAdNetwork& Local();
// Null: back to the local network. The caller keeps ownership.
void SetNetwork(AdNetwork* network);
}  // namespace ads

// The full-screen advert panel's controls call these (bound in the "advert" prefab).
class LocalAdvertPanel : public Component {
  QL_COMPONENT(LocalAdvertPanel)
 public:
  void Close();
  void Click();
};

}  // namespace ql
