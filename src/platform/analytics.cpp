/*
 * Turns logged events and screen visits into timestamped records, passes each one to the current
 * sink and keeps it in memory in send order. One shared state object holds the records, both kinds
 * of sink and the social SDK, so the free functions here are thin doors onto it. A subsystem
 * registered during static initialisation finishes pending SDK initialisations in LateFrame and
 * clears the state of a launch in Reset.
 */
#include "platform/analytics.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace ql {
namespace {

struct AnalyticsState {
  std::vector<AnalyticsEvent> sent;
  std::unique_ptr<AnalyticsSink> custom;
  std::unique_ptr<JsonLinesAnalytics> log;  // opened on first use in each launch
  LocalSocialSdk social;
};
// Built on the first call, so static initialisers elsewhere can use it whatever order they run in.
AnalyticsState& A() {
  static AnalyticsState s;
  return s;
}

// A custom sink wins over the file log. With neither a custom sink nor a data folder the result is
// null, and the event is only kept in memory.
AnalyticsSink* CurrentSink() {
  AnalyticsState& a = A();
  if (a.custom) return a.custom.get();
  if (settings::DataDir().empty()) return nullptr;
  if (!a.log) a.log = std::make_unique<JsonLinesAnalytics>(settings::DataDir() + "/analytics.jsonl");
  return a.log.get();
}

void Send(AnalyticsEvent::Type type, const std::string& name, const AnalyticsParams& params) {
  AnalyticsEvent e{type, Device::FormatIsoTime(Device::Now()), name, params};
  // The sink must see the event before the next line moves its contents away.
  if (AnalyticsSink* sink = CurrentSink()) sink->Send(e);
  A().sent.push_back(std::move(e));
}

struct AnalyticsLaunch final : EngineSubsystem {
  void LateFrame() override { A().social.DeliverPending(); }
  // The custom sink survives a new launch; only the file log is dropped and built again on demand.
  void Reset() override {
    A().sent.clear();
    A().log.reset();  // the data folder may be another one now
    A().social.Reset();
  }
};
AnalyticsLaunch g_launch;
[[maybe_unused]] const bool g_registered = (Engine::AddSubsystem(&g_launch), true);

}  // namespace

void JsonLinesAnalytics::Send(const AnalyticsEvent& event) {
  std::string line = analytics::ToJsonLine(event) + "\n";
  FILE* f = std::fopen(path_.c_str(), "ab");
  bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Closing flushes buffered bytes, so a write error may first show here. fclose stands left of &&
  // so that the file is closed even after a failed write.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok && !warned_) {
    // Once per launch: analytics must never flood the log or stop the game.
    Log::Warning(Str("analytics: cannot append to ", path_, "; events of this run are kept in memory only"));
    warned_ = true;
  }
}

namespace analytics {

void LogEvent(const std::string& name, const AnalyticsParams& params) { Send(AnalyticsEvent::Type::Event, name, params); }
void LogScreen(const std::string& screenName, const AnalyticsParams& params) {
  Send(AnalyticsEvent::Type::Screen, screenName, params);
}
const std::vector<AnalyticsEvent>& SentSinceLaunch() { return A().sent; }

std::string ToJsonLine(const AnalyticsEvent& event) {
  // Starts as an object so that an event without parameters gives {} and not null.
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [key, value] : event.params)
    std::visit([&, &k = key](const auto& v) { params[k] = v; }, value);
  nlohmann::ordered_json line = {{"time", event.time},
                                 {"type", event.type == AnalyticsEvent::Type::Screen ? "screen" : "event"},
                                 {"name", event.name},
                                 {"params", std::move(params)}};
  // Names come from game code and scene data; replace rather than throw on broken UTF-8.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SetSink(std::unique_ptr<AnalyticsSink> sink) { A().custom = std::move(sink); }

}  // namespace analytics

void LocalSocialSdk::Init(std::function<void()> completed) {
  ++initRequests_;
  pending_.push_back(std::move(completed));
}

void LocalSocialSdk::ActivateApp() {
  if (!initialized_) {
    Log::Warning("social SDK: app activation reported before initialisation; ignored");
    return;
  }
  activations_.push_back(Device::FormatIsoTime(Device::Now()));
}

void LocalSocialSdk::DeliverPending() {
  if (pending_.empty()) return;
  initialized_ = true;
  std::vector<std::function<void()>> done;
  // Emptying the list first lets a callback call Init again: the new request waits for the next
  // delivery and does not disturb this loop.
  done.swap(pending_);
  for (auto& f : done)
    if (f) f();
}

// Callbacks still pending are dropped without being run.
void LocalSocialSdk::Reset() { *this = LocalSocialSdk(); }

namespace social {
SocialSdk& Sdk() { return A().social; }
LocalSocialSdk& Local() { return A().social; }
}  // namespace social

}  // namespace ql
