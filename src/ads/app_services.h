#pragma once
// The persistent app services next to the ads controller: the social/analytics SDK hears of
// every activation of the app (start and each return to the foreground), and the screen stays
// on while the game runs.
#include "platform/object.h"
#include "platform/reflection.h"

class AppServices : public ql::Component {
  QL_COMPONENT(AppServices)
 public:
  void Awake() override;
  void OnApplicationPause(bool paused) override;

 private:
  void ReportActivation();
};
