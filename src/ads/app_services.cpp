#include "ads/app_services.h"

#include "platform/analytics.h"
#include "platform/device.h"

using namespace ql;

QL_REGISTER_COMPONENT(AppServices) {}

void AppServices::Awake() {
  ReportActivation();
  // Cut scenes, countdowns and adverts run with no touch at all; the screen must not dim.
  Device::SetNeverSleep(true);
}

void AppServices::OnApplicationPause(bool paused) {
  if (!paused) ReportActivation();
}

void AppServices::ReportActivation() {
  SocialSdk& sdk = social::Sdk();
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
  } else {
    sdk.Init([] { social::Sdk().ActivateApp(); });
  }
}
