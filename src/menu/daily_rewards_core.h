#pragma once
// The single-instance base of the daily-reward cycle: it owns the clock the cycle is measured
// with and reports once that clock is ready.
//
// The clock is read from the device at start and on every return from the background; between
// those, it only moves by the frames the window ticks it with.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/object.h"

// Listeners that, unlike the hubs' subscribers, may leave again: the reward window listens only
// while it is active.
template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  void Add(ql::Component* owner, Listener listener) { entries_.push_back({ql::Ref<ql::Component>(owner), std::move(listener)}); }
  void Remove(const ql::Component* owner) {
    std::erase_if(entries_, [owner](const Entry& e) { return !e.owner || e.owner.get() == owner; });
  }
  // Calls the listeners present when the raise began; a listener that leaves meanwhile, or
  // whose owner is gone, is skipped.
  void Raise(Args... args) {
    const std::vector<Entry> present = entries_;
    for (const Entry& e : present)
      if (e.owner && IsPresent(e.owner)) e.listener(args...);
  }

 private:
  struct Entry {
    ql::Ref<ql::Component> owner;
    Listener listener;
  };
  bool IsPresent(const ql::Ref<ql::Component>& owner) const {
    for (const Entry& e : entries_)
      if (e.owner == owner) return true;
    return false;
  }
  std::vector<Entry> entries_;
};

class DailyRewardsCore : public ql::Component {
 public:
  bool isSingleton = true;  // keep the object alive across scene loads
  std::string errorMessage;
  bool isErrorConnect = false;  // the clock could not be read; the device clock never fails
  ql::LocalTime now;            // the cycle's clock
  int maxRetries = 3;
  ListenerList<bool /*error*/, const std::string& /*errorMessage*/> onInitialize;
  bool isInitialized = false;

  // The one live instance.
  static ql::Ref<DailyRewardsCore> _instance;

  void Awake() override;

  // Moves the clock on by this frame's real duration, once it has been read.
  void TickTime();

 protected:
  // Reads the clock from the device.
  void InitializeDate();
  void RefreshTime();

 private:
  double tickRemainderMicros_ = 0.0;
};

// Date and time arithmetic of the cycle, in microseconds.
namespace dailytime {
using Span = std::chrono::microseconds;
inline ql::LocalTime Plus(ql::LocalTime t, Span s) {
  t.unixMicros += s.count();
  return t;
}
inline Span Between(const ql::LocalTime& from, const ql::LocalTime& to) { return Span(to.unixMicros - from.unixMicros); }
// 0001-01-01T00:00:00Z, the earliest moment a claim time can name.
inline constexpr ql::LocalTime kEarliest{-62135596800LL * 1000000LL, 0};
}  // namespace dailytime
