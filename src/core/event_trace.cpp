/*
 * Keeps raised events in one process-wide list, each stamped with the frame count; Event::Raise
 * records before calling handlers, so a nested raise follows its outer one.
 */
#include "core/event_trace.h"

#include "platform/launch_reset.h"
#include "platform/log.h"
#include "platform/time.h"

namespace {

// Built on first call, so use during another file's static initialization still finds a
// constructed list.
std::vector<RaisedEvent>& Recorded() {
  static std::vector<RaisedEvent> events;
  return events;
}

[[maybe_unused]] const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] { Recorded().clear(); });

}  // namespace

// Returns the live list, not a snapshot: a later Record or Clear can invalidate references to its
// elements.
const std::vector<RaisedEvent>& EventTrace::Events() { return Recorded(); }

void EventTrace::Clear() { Recorded().clear(); }

void EventTrace::Record(const char* hub, const char* event, std::vector<std::string> args) {
  Recorded().push_back({hub, event, std::move(args), ql::Time::frameCount()});
}

std::string EventTrace::Text(float value) { return ql::Str(value); }

std::string EventTrace::Text(const ql::Ref<ql::GameObject>& value) {
  if (ql::GameObject* object = value.get()) return object->path();
  return "null";
}
