#pragma once
// Analytics: custom events and screen visits with a text-keyed parameter map, and the
// social/analytics SDK's app-activation reports.
//
// Everything sent goes to one back end (AnalyticsSink). The default back end appends one JSON
// object per line to <data-dir>/analytics.jsonl, a file that only ever grows:
//
//   {"time":"2026-01-01T10:00:05.0000000+00:00","type":"event","name":"Pause_Button_Clicked",
//    "params":{"ShowPauseDialog":"ButtonClick","value":0}}
//   {"time":"...","type":"screen","name":"MainMenu","params":{"from_screen":"Splash"}}
//
// "time" is the device's local clock, "type" tells a custom event from a screen visit (whose
// "name" is the screen's). The events of the current launch are also kept in memory, in order,
// for tests and the scenario runner.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ql {

using AnalyticsValue = std::variant<std::string, int64_t>;
using AnalyticsParams = std::map<std::string, AnalyticsValue>;

struct AnalyticsEvent {
  enum class Type { Event, Screen };
  Type type = Type::Event;
  std::string time;  // ISO 8601, device clock
  std::string name;
  AnalyticsParams params;
};

// Where events go. A network back end implements this; Send runs on the main thread.
class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  virtual void Send(const AnalyticsEvent& event) = 0;
};

// Appends each event as one line to a file. The file is opened per line, so nothing is lost to
// a crash and two launches never hold it at once.
class JsonLinesAnalytics final : public AnalyticsSink {
 public:
  explicit JsonLinesAnalytics(std::string path) : path_(std::move(path)) {}
  void Send(const AnalyticsEvent& event) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool warned_ = false;
};

namespace analytics {
void LogEvent(const std::string& name, const AnalyticsParams& params);
void LogScreen(const std::string& screenName, const AnalyticsParams& params);
// Everything sent since this launch began, oldest first.
const std::vector<AnalyticsEvent>& SentSinceLaunch();
// One line of the log, without the newline.
std::string ToJsonLine(const AnalyticsEvent& event);
// Replaces the back end (null: back to the JSON-lines log of settings::DataDir()).
void SetSink(std::unique_ptr<AnalyticsSink> sink);
}  // namespace analytics

// The social/analytics SDK: told each time the app is activated.
class SocialSdk {
 public:
  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  // `completed` runs on the main thread once the SDK is ready.
  virtual void Init(std::function<void()> completed) = 0;
  virtual void ActivateApp() = 0;
};

// The local SDK: initialisation completes at the end of the frame it was asked in (as a real
// one answers later, never inside the call); activations are counted, with their device time.
class LocalSocialSdk final : public SocialSdk {
 public:
  bool IsInitialized() const override { return initialized_; }
  void Init(std::function<void()> completed) override;
  void ActivateApp() override;

  const std::vector<std::string>& activations() const { return activations_; }
  int initRequests() const { return initRequests_; }

  // The engine: completes pending initialisations; Reset forgets everything (a new launch).
  void DeliverPending();
  void Reset();

 private:
  bool initialized_ = false;
  int initRequests_ = 0;
  std::vector<std::function<void()>> pending_;
  std::vector<std::string> activations_;
};

namespace social {
SocialSdk& Sdk();
LocalSocialSdk& Local();
}  // namespace social

}  // namespace ql
