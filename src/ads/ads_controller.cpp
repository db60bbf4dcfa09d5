/*
 * Connects the game to the ad network and analytics through one controller that outlives scene
 * loads. Awake settles which copy is the live one; Start checks the key, registers the callbacks
 * and only then initialises the network. Until that has succeeded, adsEnabled_ stays false and the
 * advert methods do nothing. Network events come back through RegisterCallbacks: full-screen
 * adverts freeze and release the game, and a watched video ends in PayRewardedVideo, which pays
 * either the pending offer or a fixed sum of coins. Analytics calls pass straight through and do
 * not depend on adsEnabled_.
 */
#include "ads/ads_controller.h"

#include <utility>

#include <algorithm>
#include <limits>

#include "core/pref_keys.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/launch_reset.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/time.h"

using namespace ql;

Ref<AdsController> AdsController::Instance;
std::string AdsController::appKey;
std::function<void(int)> AdsController::rewardedBalanceChanged;

// These names let data and by-name calls reach the methods, so renaming one here breaks whatever
// is bound to it. ShowRewardedVideoFor and the Log methods are not in the list.
QL_REGISTER_COMPONENT(AdsController) {
  t.Field("levelvalue", &AdsController::levelvalue);
  t.Method("ShowBanner", &AdsController::ShowBanner);
  t.Method("HideBanner", &AdsController::HideBanner);
  t.Method("Show_I", &AdsController::Show_I);
  t.Method("ShowInterstitialAd", &AdsController::ShowInterstitialAd);
  t.Method("Show_R", &AdsController::Show_R);
}

namespace {

// Statics outlive an engine run within one process, so each launch has to start with no
// controller, no key and no balance listener.
[[maybe_unused]] const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] {
  AdsController::Instance = {};
  AdsController::appKey.clear();
  AdsController::rewardedBalanceChanged = nullptr;
});

void Diagnostic(std::string_view what) { Log::Info(Str("ads: ", what)); }
void Diagnostic(std::string_view what, const AdError& e) {
  Log::Info(Str("ads: ", what, " (", e.code, ": ", e.description, ")"));
}

}  // namespace

void AdsController::Awake() {
  // The test is for a live Instance, so a reference left by a destroyed controller does not stop a
  // new one from taking over.
  if (Instance.live() && Instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  Instance = this;
  DontDestroyOnLoad(&gameObject());
}

void AdsController::Start() {
  // A copy that Awake has marked for destruction must not initialise the network or replace the
  // callbacks of the real controller.
  if (Instance.get() != this) return;
  const Settings& s = settings::Current();
  appKey = s.adAppKey;
  if (!IsValidAdAppKey(appKey)) {
    // The key itself stays out of the log: it belongs to the game's ad account.
    Log::Warning(s.adAppKeySource.empty()
                     ? std::string("adverts are off: no settings file sets \"adAppKey\"")
                     : Str("adverts are off: \"adAppKey\" in ", s.adAppKeySource,
                           " is not 8 lowercase hexadecimal characters"));
    return;
  }
  adsEnabled_ = true;
  AdNetwork& network = ads::Network();
  network.SetClientSideCallbacks(true);
  network.SetUserId(network.advertiserId());
  network.ValidateIntegration();
  // The callbacks go in before Init and the first loads, so that no event these calls raise finds
  // them unset.
  RegisterCallbacks();
  network.Init(appKey);
  ShowBanner();
  network.LoadInterstitial();
}

void AdsController::OnApplicationPause(bool paused) {
  if (adsEnabled_) ads::Network().OnApplicationPause(paused);
}

void AdsController::RegisterCallbacks() {
  Ref<AdsController> self(this);
  // Runs `response` only while this controller lives; a callback may outlast it.
  auto on = [self](void (AdsController::*response)()) {
    // The lambda holds its own copy of the Ref and the method pointer, so it does not depend on
    // RegisterCallbacks' locals after that returns.
    return [self, response] {
      if (AdsController* c = self.get()) (c->*response)();
    };
  };
  AdCallbacks cb;
  cb.bannerLoaded = [] { Diagnostic("banner loaded"); };
  cb.bannerLoadFailed = [](const AdError& e) { Diagnostic("banner load failed", e); };
  cb.bannerClicked = [] { Diagnostic("banner clicked"); };
  cb.bannerScreenPresented = [] { Diagnostic("banner screen presented"); };
  cb.bannerScreenDismissed = [] { Diagnostic("banner screen dismissed"); };
  cb.bannerLeftApplication = [] { Diagnostic("banner left the application"); };

  cb.interstitialReady = [] { Diagnostic("interstitial ready"); };
  cb.interstitialLoadFailed = [](const AdError& e) { Diagnostic("interstitial load failed", e); };
  cb.interstitialShowFailed = [](const AdError& e) { Diagnostic("interstitial show failed", e); };
  cb.interstitialClicked = [] { Diagnostic("interstitial clicked"); };
  cb.interstitialOpened = [] { Diagnostic("interstitial opened"); };
  cb.interstitialShowSucceeded = on(&AdsController::FreezeForAdvert);
  // The next interstitial is requested as soon as one closes, so that a later Show_I can find one
  // ready.
  cb.interstitialClosed = [self] {
    if (AdsController* c = self.get()) {
      c->ResumeAfterAdvert();
      ads::Network().LoadInterstitial();
    }
  };

  cb.rewardedVideoOpened = on(&AdsController::FreezeForAdvert);
  cb.rewardedVideoClosed = [self] {
    if (AdsController* c = self.get()) {
      c->ResumeAfterAdvert();
      // A video closed before its reward pays nothing, now or later.
      c->rewardRequester_ = nullptr;
      c->onRewardEarned_ = nullptr;
    }
  };
  cb.rewardedVideoAvailabilityChanged = [](bool available) {
    Diagnostic(available ? "rewarded video available" : "rewarded video not available");
  };
  cb.rewardedVideoStarted = [] { Diagnostic("rewarded video started"); };
  cb.rewardedVideoEnded = [] { Diagnostic("rewarded video ended"); };
  cb.rewardedVideoShowFailed = [](const AdError& e) { Diagnostic("rewarded video show failed", e); };
  cb.rewardedVideoClicked = [] { Diagnostic("rewarded video clicked"); };
  // The network's reward name and amount are not ours to pay out: the game's price is fixed.
  cb.rewardedVideoRewarded = [self](const AdReward&) {
    if (AdsController* c = self.get()) c->PayRewardedVideo();
  };
  ads::Network().SetCallbacks(std::move(cb));
}

// A full-screen advert stops the game and its sound, whatever they were doing before.
void AdsController::FreezeForAdvert() {
  AudioSource::PauseAll(true);
  Time::SetTimeScale(0.0f);
}

// And gives the game back at full speed, even if a dialog had slowed it before the advert.
void AdsController::ResumeAfterAdvert() {
  Time::SetTimeScale(1.0f);
  AudioSource::PauseAll(false);
}

// Pays a watched video in one of two ways. A pending offer gets its own callback and no coins;
// with none pending, kRewardedVideoCoins is added to the stored balance.
void AdsController::PayRewardedVideo() {
  if (onRewardEarned_) {
    // Both fields are emptied before the callback runs, so it may ask for another video without
    // its new offer being wiped afterwards. If the requester is gone, the offer is used up and
    // nothing is paid.
    std::function<void()> pay = std::exchange(onRewardEarned_, nullptr);
    if (std::exchange(rewardRequester_, nullptr)) pay();
    return;
  }
  // The sum is made in 64 bits and clamped, because an int could overflow: a balance of 2147483600
  // plus 150 is 2147483750 and is stored as 2147483647.
  const int64_t sum = static_cast<int64_t>(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0)) + kRewardedVideoCoins;
  const int balance = static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, balance);
  // The listener runs after the balance is stored, so reading the preference from it gives the
  // same number.
  if (rewardedBalanceChanged) rewardedBalanceChanged(balance);
}

void AdsController::ShowBanner() {
  if (!adsEnabled_) return;
  ads::Network().LoadBanner(BannerSize::Standard, BannerPosition::Top);
  ads::Network().DisplayBanner();
}

void AdsController::HideBanner() {
  if (adsEnabled_) ads::Network().HideBanner();
}

void AdsController::Show_I() {
  if (!adsEnabled_) return;
  AdNetwork& network = ads::Network();
  // When none is ready, this call only starts a load and shows nothing; the advert can appear on a
  // later call.
  if (network.isInterstitialReady()) {
    network.ShowInterstitial();
  } else {
    network.LoadInterstitial();
  }
}

void AdsController::ShowInterstitialAd() { Show_I(); }

void AdsController::Show_R() {
  // Records no requester or callback, so with no offer pending a watched video pays the coins.
  if (adsEnabled_ && ads::Network().isRewardedVideoAvailable()) ads::Network().ShowRewardedVideo();
}

bool AdsController::ShowRewardedVideoFor(ql::Component& requester, std::function<void()> onEarned) {
  if (!adsEnabled_ || !ads::Network().isRewardedVideoAvailable()) return false;
  // The offer is recorded before the video is shown, so that it is in place for any callback
  // raised during the show. A refusal above leaves these fields as they were.
  rewardRequester_ = ql::Ref<ql::Component>(&requester);
  onRewardEarned_ = std::move(onEarned);
  ads::Network().ShowRewardedVideo();
  return true;
}

void AdsController::LogEvent(const std::string& eventname, const std::string& eventAction,
                             const std::string& eventLabel, int64_t value) {
  AnalyticsParams params;
  params[eventAction] = eventLabel;
  // Written after the action, so an eventAction that is itself "value" ends up holding the number
  // and not the label.
  params["value"] = value;
  analytics::LogEvent(eventname, params);
}

void AdsController::LogScreen(const std::string& screenName, const std::string& currentScreenName) {
  analytics::LogScreen(screenName, {{"from_screen", currentScreenName}});
}
