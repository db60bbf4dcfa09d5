#pragma once
// The steps and checks of a scenario, carried out inside a running launch.
#include <cstddef>
#include <memory>
#include <string>

#include "app/scenario.h"
#include "platform/analytics.h"
#include "app/scenario_refs.h"
#include "backends/sdl/sdl_input.h"

namespace ql::scenario {

class StepRunner {
 public:
  explicit StepRunner(ScenarioReport& report) : report_(report) {}
  // Carries out step `number` (1-based); throws StepError when it cannot.
  void Run(int number, const Json& step);

 private:
  void Load(const Json& v);
  void Call(const Json& step);
  void Click(const Json& v);
  void Teleport(const Json& v);
  void Drive(const Json& v);
  void Raise(const Json& v);
  void Set(const Json& v);
  void Key(const Json& v);
  void Clock(const Json& v);
  void App(const Json& v);
  void Ads(const Json& v);
  void Expect(const Json& v);

  void CheckPrefs(const Json& v);
  void CheckObjects(const char* check, const Json& v);
  void CheckText(const Json& v);
  void CheckFill(const Json& v);
  void CheckFields(const Json& v);
  void CheckNumber(const char* check, const Json& v, double actual);
  void CheckQuality(const Json& v);
  void CheckAnalytics(const Json& v);
  void CheckRaised(const Json& v);
  void CheckAds(const Json& v);
  void CheckLog(const Json& v);
  void CheckFocused(const Json& v);

  void Record(const std::string& check, const std::string& target, Json expected, Json actual, bool passed);

  ScenarioReport& report_;
  int step_ = 0;
  size_t raisedSeen_ = 0;
  size_t analyticsSeen_ = 0;
  // The window's keyboard, for the keys a player presses (focus, pause); made at the first one.
  std::unique_ptr<sdl::Input> keyboard_;
};

// An analytics event as the report and the analytics check show it.
Json AnalyticsJson(const AnalyticsEvent& event);

// Writes one store key the way scenario files give values: integers as int, numbers with a
// point as float, strings as text, null deletes. Throws StepError for anything else.
void WritePref(const std::string& key, const Json& value);
// Throws as WritePref would, writing nothing.
void CheckPrefValue(const std::string& key, const Json& value);

}  // namespace ql::scenario
