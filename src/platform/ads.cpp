/*
 * Plays the part of an ad network on the local machine, with loads and adverts that take time but
 * need no server. Requests only change the state and queue callbacks; Tick, run late in each
 * frame, settles the loads that are due, closes an advert whose time is up and then delivers the
 * queue. A caller therefore never gets its answer inside the request itself. Rewarded videos are
 * restocked automatically after Init, while banners and interstitials must be asked for. The
 * access functions at the end choose between this network and an installed one.
 */
#include "platform/ads.h"

#include <filesystem>

#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace ql {
namespace {

constexpr const char* kAdvertPrefab = "advert";

// The installed network is a plain pointer that nothing here deletes; null means the local one is
// in use.
struct AdsState {
  LocalAdNetwork local;
  AdNetwork* installed = nullptr;
};
// Built on first use, so other static initialisers may call in here whatever order they run in.
AdsState& S() {
  static AdsState s;
  return s;
}

// Drives the local network even while another one is installed. Reset clears the local state only
// and leaves the installed pointer as it is.
struct AdsLaunch final : EngineSubsystem {
  void LateFrame() override { S().local.Tick(); }
  void Reset() override { S().local.Reset(); }
};
AdsLaunch g_launch;
// The comma expression makes the registration run during static initialisation. It has to stay
// below g_launch, which is then already constructed.
[[maybe_unused]] const bool g_registered = (Engine::AddSubsystem(&g_launch), true);

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------

void LocalAdNetwork::Reset() { s_ = State{}; }

// Reads the settings once, until Reset clears the flag. The control setters call this first for a
// reason: otherwise a later first call would overwrite the values they had just set.
void LocalAdNetwork::Configure() {
  if (s_.configured) return;
  s_.configured = true;
  const AdNetworkSettings& a = settings::Current().ads;
  s_.bannerFill = s_.interstitialFill = s_.rewardedFill = a.fill;
  s_.loadDelay = Time::ToTicks(a.loadDelaySeconds);
  s_.advertLength = Time::ToTicks(a.advertSeconds);
  s_.capFirst = Time::ToTicks(a.interstitialFirstSeconds);
  s_.capInterval = Time::ToTicks(a.interstitialIntervalSeconds);
  // The opening cap counts from this first use of the network, not from the start of the program.
  s_.runStart = Now();
}

// Two windows hold interstitials back. With a first window of 30 s and an interval of 60 s, one is
// refused at 29 s and allowed at 30 s; if it is shown at 40 s, the next is allowed from 100 s. The
// shown-before flag keeps the interval from applying when there is no earlier advert to measure
// from.
bool LocalAdNetwork::interstitialCapped() const {
  if (!s_.configured) return false;
  const int64_t now = Now();
  if (now - s_.runStart < s_.capFirst) return true;
  return s_.interstitialShownBefore && now - s_.lastInterstitialShown < s_.capInterval;
}

// Unscaled time keeps loads and adverts moving while the game's own time is slowed or stopped.
int64_t LocalAdNetwork::Now() const { return Time::unscaledTicks(); }

// The local network knows no device: this is the value a phone reports when the user has
// limited ad tracking.
std::string LocalAdNetwork::advertiserId() const { return "00000000-0000-0000-0000-000000000000"; }

void LocalAdNetwork::ValidateIntegration() {
  Configure();
  Log::Info(Str("ad network (local): reward callbacks ", s_.clientSideCallbacks ? "client side" : "server side",
                ", user id ", s_.userId.empty() ? "not set" : "set", ", fill ", s_.interstitialFill ? "on" : "off",
                ", loads answer after ", Time::ToSeconds(s_.loadDelay), " s, adverts last ",
                Time::ToSeconds(s_.advertLength), " s, interstitials capped for the first ",
                Time::ToSeconds(s_.capFirst), " s and to one per ", Time::ToSeconds(s_.capInterval), " s"));
}

void LocalAdNetwork::Init(const std::string& appKey) {
  Configure();
  if (s_.initialized) return;
  // Any key will do here; the one who starts the network checks its form, and it is never logged.
  (void)appKey;
  s_.initialized = true;
  // Stock that SetRewardedReady supplied before Init is kept rather than loaded again.
  if (s_.rewarded == Stock::None) StartLoad(s_.rewarded, s_.rewardedDue);
}

// The call receives the callbacks at delivery, so handlers set after the request but before the
// next Tick still hear of it. Each queued call tests its handler first, because a handler may be
// unset.
void LocalAdNetwork::Post(std::function<void(const AdCallbacks&)> call) { s_.posted.push_back(std::move(call)); }

// Pass the stock and the due time of the same advert kind. Whether the load succeeds is decided in
// Tick when it falls due, not here.
void LocalAdNetwork::StartLoad(Stock& stock, int64_t& due) {
  stock = Stock::Loading;
  due = Now() + s_.loadDelay;
}

// ---- Banner ------------------------------------------------------------------------------

void LocalAdNetwork::LoadBanner(BannerSize, BannerPosition) {
  Configure();
  if (!s_.initialized) {
    Post([](const AdCallbacks& c) {
      if (c.bannerLoadFailed) c.bannerLoadFailed({kAdNotInitialized, "the ad network is not initialised"});
    });
    return;
  }
  // Asking again during a load pushes the answer back by a full delay.
  s_.bannerLoading = true;
  s_.bannerDue = Now() + s_.loadDelay;
}

void LocalAdNetwork::DisplayBanner() {
  ++s_.counters.bannerDisplayRequests;
  // Kept apart from the loading state, so a banner may be wanted before it has loaded.
  s_.bannerWanted = true;
}

void LocalAdNetwork::HideBanner() {
  ++s_.counters.bannerHideRequests;
  s_.bannerWanted = false;
}

// ---- Interstitial --------------------------------------------------------------------------

void LocalAdNetwork::LoadInterstitial() {
  Configure();
  ++s_.counters.interstitialLoadRequests;
  if (!s_.initialized) {
    Post([](const AdCallbacks& c) {
      if (c.interstitialLoadFailed) c.interstitialLoadFailed({kAdNotInitialized, "the ad network is not initialised"});
    });
    return;
  }
  // Tested before the stock: an interstitial that is already loaded stays in stock, but the caller
  // is told there is no fill until the cap ends.
  if (interstitialCapped()) {
    Post([](const AdCallbacks& c) {
      if (c.interstitialLoadFailed) c.interstitialLoadFailed({kAdNoFill, "no fill: the frequency cap holds interstitials back"});
    });
    return;
  }
  // Answers again for stock already held, so a caller waiting for the ready callback is not left
  // without one.
  if (s_.interstitial == Stock::Ready) {
    Post([](const AdCallbacks& c) {
      if (c.interstitialReady) c.interstitialReady();
    });
    return;
  }
  // A load already under way is left alone, and its single answer serves this request too.
  if (s_.interstitial == Stock::None) StartLoad(s_.interstitial, s_.interstitialDue);
}

void LocalAdNetwork::ShowInterstitial() {
  Configure();
  if (advertShowing() || !isInterstitialReady()) {
    // The order picks the reason: an advert on screen comes first, and stock that is present yet
    // not showable is put down to the cap.
    AdError e = advertShowing()                ? AdError{kAdAlreadyShowing, "an advert is already on screen"}
                : s_.interstitial == Stock::Ready ? AdError{kAdNoFill, "no fill: the frequency cap holds interstitials back"}
                                                  : AdError{kAdNotReady, "no interstitial is ready"};
    Post([e](const AdCallbacks& c) {
      if (c.interstitialShowFailed) c.interstitialShowFailed(e);
    });
    return;
  }
  // The stock is used up and nothing reloads it, so the next interstitial needs a new
  // LoadInterstitial.
  s_.interstitial = Stock::None;
  ++s_.counters.interstitialsShown;
  s_.interstitialShownBefore = true;
  // The interval runs from opening, not closing, so the advert's own length counts towards it.
  s_.lastInterstitialShown = Now();
  Open(Showing::Interstitial);
  Post([](const AdCallbacks& c) {
    if (c.interstitialOpened) c.interstitialOpened();
  });
  Post([](const AdCallbacks& c) {
    if (c.interstitialShowSucceeded) c.interstitialShowSucceeded();
  });
}

// ---- Rewarded video ------------------------------------------------------------------------

void LocalAdNetwork::ShowRewardedVideo() {
  Configure();
  if (advertShowing() || s_.rewarded != Stock::Ready) {
    AdError e = advertShowing() ? AdError{kAdAlreadyShowing, "an advert is already on screen"}
                                : AdError{kAdNotReady, "no rewarded video is available"};
    Post([e](const AdCallbacks& c) {
      if (c.rewardedVideoShowFailed) c.rewardedVideoShowFailed(e);
    });
    return;
  }
  s_.rewarded = Stock::None;
  ++s_.counters.rewardedVideosShown;
  Open(Showing::Rewarded);
  // Listeners first hear that the stock is gone, then that the video opened and started. The
  // reward is left to Close.
  Post([](const AdCallbacks& c) {
    if (c.rewardedVideoAvailabilityChanged) c.rewardedVideoAvailabilityChanged(false);
  });
  Post([](const AdCallbacks& c) {
    if (c.rewardedVideoOpened) c.rewardedVideoOpened();
  });
  Post([](const AdCallbacks& c) {
    if (c.rewardedVideoStarted) c.rewardedVideoStarted();
  });
}

// ---- The advert on screen ------------------------------------------------------------------

void LocalAdNetwork::Open(Showing kind) {
  s_.showing = kind;
  s_.closeDue = Now() + s_.advertLength;
  // A build without the prefab still runs its adverts, only unseen.
  if (!std::filesystem::exists(assets::Root() + "/prefabs/" + kAdvertPrefab + ".json")) return;
  const GameObject* prefab = LoadPrefab(kAdvertPrefab);
  if (!prefab) return;
  Ref<GameObject> panel = Instantiate(*prefab);
  // The advert runs on the clock and not with a scene, so its panel has to survive a scene change
  // until Close destroys it.
  DontDestroyOnLoad(panel.get());
  const bool rewarded = kind == Showing::Rewarded;
  panel->name = rewarded ? "RewardedVideo" : "Interstitial";
  if (Ref<GameObject> label = panel->FindChild("Label"))
    if (Ref<Text> text = label->GetComponent<Text>()) text->text = rewarded ? "Rewarded video" : "Advert";
  s_.panel = panel;
}

// Finished is true only when Tick finds the time used up. A video watched to the end reports
// ended, rewarded, closed; one closed early reports closed alone and pays nothing.
void LocalAdNetwork::Close(bool finished) {
  Showing kind = s_.showing;
  s_.showing = Showing::None;
  // The panel may be missing, as when the prefab was absent, and the advert still closes normally.
  if (GameObject* panel = s_.panel.get()) Destroy(panel);
  s_.panel = {};
  if (kind == Showing::Interstitial) {
    Post([](const AdCallbacks& c) {
      if (c.interstitialClosed) c.interstitialClosed();
    });
    return;
  }
  if (finished) {
    Post([](const AdCallbacks& c) {
      if (c.rewardedVideoEnded) c.rewardedVideoEnded();
    });
    Post([](const AdCallbacks& c) {
      if (c.rewardedVideoRewarded) c.rewardedVideoRewarded({"reward", 1});
    });
  }
  Post([](const AdCallbacks& c) {
    if (c.rewardedVideoClosed) c.rewardedVideoClosed();
  });
  if (s_.initialized) StartLoad(s_.rewarded, s_.rewardedDue);
}

void LocalAdNetwork::CloseAdvert() {
  // Needed because Close treats whatever is not an interstitial as a rewarded video: with nothing
  // showing it would report a video closed and start a load.
  if (!advertShowing()) return;
  Close(false);
}

void LocalAdNetwork::ClickAdvert() {
  // A click is only reported; the advert stays up and its closing time does not move.
  if (s_.showing == Showing::Interstitial) {
    Post([](const AdCallbacks& c) {
      if (c.interstitialClicked) c.interstitialClicked();
    });
  } else if (s_.showing == Showing::Rewarded) {
    Post([](const AdCallbacks& c) {
      if (c.rewardedVideoClicked) c.rewardedVideoClicked();
    });
  }
}

// ---- Control ------------------------------------------------------------------------------

void LocalAdNetwork::SetInterstitialReady(bool ready) {
  Configure();
  // The fill flag governs later loads, while the code below changes the present stock at once,
  // without Init or a delay. The cap still applies to stock made ready this way.
  s_.interstitialFill = ready;
  if (ready && s_.interstitial != Stock::Ready) {
    s_.interstitial = Stock::Ready;
    Post([](const AdCallbacks& c) {
      if (c.interstitialReady) c.interstitialReady();
    });
  } else if (!ready && s_.interstitial == Stock::Ready) {
    // Withdrawn without a callback, unlike rewarded video, which announces its availability both
    // ways.
    s_.interstitial = Stock::None;
  }
}

void LocalAdNetwork::SetRewardedReady(bool ready) {
  Configure();
  s_.rewardedFill = ready;
  if (ready && s_.rewarded != Stock::Ready) {
    s_.rewarded = Stock::Ready;
    Post([](const AdCallbacks& c) {
      if (c.rewardedVideoAvailabilityChanged) c.rewardedVideoAvailabilityChanged(true);
    });
  } else if (!ready && s_.rewarded == Stock::Ready) {
    s_.rewarded = Stock::None;
    Post([](const AdCallbacks& c) {
      if (c.rewardedVideoAvailabilityChanged) c.rewardedVideoAvailabilityChanged(false);
    });
  }
}

void LocalAdNetwork::SetInterstitialCap(double firstSeconds, double intervalSeconds) {
  Configure();
  // A day at most, as the settings allow.
  constexpr double kMostSeconds = 86400.0;
  // Written as a negated range so that NaN, which fails every comparison, is refused as well. One
  // bad value rejects both: 10 and 90000 leave the old cap whole.
  QL_ERR_FAIL_COND(!(firstSeconds >= 0.0 && firstSeconds <= kMostSeconds && intervalSeconds >= 0.0 &&
                     intervalSeconds <= kMostSeconds),
                   Str("the interstitial cap must be 0 to ", kMostSeconds, " seconds, got ", firstSeconds, " and ",
                       intervalSeconds, "; keeping the cap as it is"));
  // Zero for both lifts the cap, as no elapsed time is below zero.
  s_.capFirst = Time::ToTicks(firstSeconds);
  s_.capInterval = Time::ToTicks(intervalSeconds);
}

void LocalAdNetwork::SetAdvertSeconds(double seconds) {
  Configure();
  QL_ERR_FAIL_COND(!(seconds >= 0.0), Str("advert length must be 0 or more seconds, got ", seconds, "; keeping ",
                                          Time::ToSeconds(s_.advertLength)));
  // Applies from the next advert on; one already showing keeps the closing time set in Open.
  s_.advertLength = Time::ToTicks(seconds);
}

// ---- The frame ----------------------------------------------------------------------------

void LocalAdNetwork::Tick() {
  const int64_t now = Now();
  if (s_.bannerLoading && now >= s_.bannerDue) {
    s_.bannerLoading = false;
    if (s_.bannerFill) {
      s_.bannerLoaded = true;
      Post([](const AdCallbacks& c) {
        if (c.bannerLoaded) c.bannerLoaded();
      });
    } else {
      Post([](const AdCallbacks& c) {
        if (c.bannerLoadFailed) c.bannerLoadFailed({kAdNoFill, "no banner to show"});
      });
    }
  }
  if (s_.interstitial == Stock::Loading && now >= s_.interstitialDue) {
    // The cap is asked again because it may have been changed while the load was running.
    if (s_.interstitialFill && !interstitialCapped()) {
      s_.interstitial = Stock::Ready;
      Post([](const AdCallbacks& c) {
        if (c.interstitialReady) c.interstitialReady();
      });
    } else {
      s_.interstitial = Stock::None;
      Post([](const AdCallbacks& c) {
        if (c.interstitialLoadFailed) c.interstitialLoadFailed({kAdNoFill, "no interstitial to show"});
      });
    }
  }
  if (s_.rewarded == Stock::Loading && now >= s_.rewardedDue) {
    // A load without fill ends silently, as no availability had been announced that would need
    // withdrawing.
    s_.rewarded = s_.rewardedFill ? Stock::Ready : Stock::None;
    if (s_.rewardedFill)
      Post([](const AdCallbacks& c) {
        if (c.rewardedVideoAvailabilityChanged) c.rewardedVideoAvailabilityChanged(true);
      });
  }
  // Comes before the delivery below, so the closing callbacks go out in this same frame.
  if (advertShowing() && now >= s_.closeDue) Close(true);

  // A callback may cause more (a closed advert asks for the next): those wait for the next frame.
  if (s_.posted.empty()) return;
  std::vector<std::function<void(const AdCallbacks&)>> due;
  // Emptying the queue first lets callbacks post new calls without disturbing the loop.
  due.swap(s_.posted);
  // A copy, so a handler that replaces the callbacks or resets the network does not destroy the
  // function being run.
  const AdCallbacks callbacks = s_.callbacks;
  for (auto& call : due) call(callbacks);
}

// ---- Access -------------------------------------------------------------------------------

namespace ads {
// Looked up at each call; a reference kept across SetNetwork still points to the earlier network.
AdNetwork& Network() { return S().installed ? *S().installed : S().local; }
LocalAdNetwork& Local() { return S().local; }
// Null goes back to the local network. The caller keeps ownership and must keep the object alive
// while it is installed.
void SetNetwork(AdNetwork* network) { S().installed = network; }
}  // namespace ads

QL_REGISTER_COMPONENT(LocalAdvertPanel) {
  t.Method("Close", &LocalAdvertPanel::Close);
  t.Method("Click", &LocalAdvertPanel::Click);
}

// Goes to the local network and not to Network(), because the advert this panel controls is the
// local one's even if another is installed.
void LocalAdvertPanel::Close() { ads::Local().CloseAdvert(); }
void LocalAdvertPanel::Click() { ads::Local().ClickAdvert(); }

}  // namespace ql
