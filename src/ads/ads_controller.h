#pragma once
// The game's one gateway to adverts and analytics. It comes with the persistent services,
// survives every scene load and is reached through `Instance`; a later copy removes itself.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/reflection.h"

class AdsController : public ql::Component {
  QL_COMPONENT(AdsController)
 public:
  static ql::Ref<AdsController> Instance;
  // The ad network's application key, from the build settings ("adAppKey").
  static std::string appKey;
  // 1: the main menu opens the current mode's level grid when it loads next.
  int levelvalue = 0;

  // Shows the new coin balance after a rewarded video wherever the game displays it (the main
  // menu's coin label). Whoever shows the balance sets it; empty means nobody does.
  static std::function<void(int balance)> rewardedBalanceChanged;
  static constexpr int kRewardedVideoCoins = 150;

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

  void ShowBanner();
  void HideBanner();
  void Show_I();
  void ShowInterstitialAd();
  void Show_R();
  // A rewarded video shown for one of the HUD's offers: when it is watched to the end,
  // `onEarned` runs instead of the menu's coin reward, and only while `requester` lives.
  // Returns false (and runs nothing) when no video is available.
  bool ShowRewardedVideoFor(ql::Component& requester, std::function<void()> onEarned);
  void LogEvent(const std::string& eventname, const std::string& eventAction, const std::string& eventLabel,
                int64_t value);
  void LogScreen(const std::string& screenName, const std::string& currentScreenName);

 private:
  void RegisterCallbacks();
  void FreezeForAdvert();
  void ResumeAfterAdvert();
  void PayRewardedVideo();

  // False when the key is unusable: then the ad network is never touched.
  bool adsEnabled_ = false;
  // The offer the video now showing pays, if it was asked for by one.
  ql::Ref<ql::Component> rewardRequester_;
  std::function<void()> onRewardEarned_;
};
