#pragma once
// A multicast event of a hub: components subscribe handlers, raisers call them all.
//
//   hub->ShowTimer.Subscribe(this, &GPUIController::showTimerBar);
//   hub->ShowTimer.Raise(90.0f);
//
// A raise calls the handlers that were subscribed when it began, in subscription order, and
// returns when the last one has returned. Handlers may raise events themselves, this one
// included; a handler subscribed during a raise is first called by the next raise.
// Subscriptions are never removed: they live as long as the hub, that is, as long as its scene.
//
// Every subscription names the component it belongs to. Once that component is destroyed its
// handler is skipped, so a handler never runs on a dead subscriber. Being disabled or inactive
// does not stop a subscriber from hearing its events.
//
// An exception from a handler ends the raise and goes on to the raiser, as if the handler had
// been called directly.
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/event_trace.h"
#include "platform/log.h"
#include "platform/object.h"

template <class... Args>
class Event {
 public:
  Event(const char* hub, const char* name) : hub_(hub), name_(name) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // A public operation of the subscriber (or of one of its bases).
  template <class C, class B, class... P>
    requires std::derived_from<C, ql::Component> && std::derived_from<C, B> &&
             std::invocable<void (B::*)(P...), C*, Args...>
  void Subscribe(C* subscriber, void (B::*handler)(P...)) {
    QL_ERR_FAIL_COND(!handler, ql::Str(hub_, ".", name_, ": subscribed an empty operation; pass &Class::Method"));
    if constexpr (std::derived_from<B, ql::Component> && std::is_same_v<void(P...), void(Args...)>) {
      // Called straight through the member pointer as the base sees it, which is sound
      // because the object it is called on is the subscriber itself.
      Add(subscriber, Handler{{}, static_cast<Method>(handler), static_cast<ql::Component*>(subscriber)});
    } else {
      Subscribe(static_cast<ql::Component*>(subscriber),
                [subscriber, handler](Args... args) { (subscriber->*handler)(args...); });
    }
  }

  // Any callable; it is skipped once `subscriber` is destroyed, so let it capture only what
  // lives at least as long as that component.
  template <class F>
    requires std::invocable<F&, Args...>
  void Subscribe(ql::Component* subscriber, F&& handler) {
    QL_ERR_FAIL_COND(!subscriber || !subscriber->alive(), DeadSubscriberMessage());
    callables_.push_back(std::make_unique<Callable>(std::forward<F>(handler)));
    Add(subscriber, Handler{{}, nullptr, callables_.back().get()});
  }

  void Raise(Args... args) {
    if (EventTrace::enabled()) [[unlikely]]
      Trace(args...);
    // Walk by index and take each handler out before calling it: a handler that subscribes
    // may move the list.
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
      const Handler* entry = &handlers_[i];
      if (!ql::IsLive(entry->subscriber)) [[unlikely]]
        continue;
      const Method method = entry->method;
      void* const target = entry->target;
      if (method) [[likely]]
        (static_cast<ql::Component*>(target)->*method)(args...);
      else
        (*static_cast<Callable*>(target))(args...);
    }
  }

  // True when a raise would reach at least one live subscriber.
  bool HasSubscribers() const {
    for (const Handler& h : handlers_)
      if (ql::ResolveHandle(h.subscriber)) return true;
    return false;
  }
  // Every subscription made so far, dead subscribers included.
  size_t subscriptionCount() const { return handlers_.size(); }

  const char* hubName() const { return hub_; }
  const char* name() const { return name_; }

 private:
  using Method = void (ql::Component::*)(Args...);
  using Callable = std::function<void(Args...)>;

  // Plain data of 32 bytes, so a raise can take it out of the list before the call. `target`
  // is used only while `subscriber` resolves: with `method` it is the subscriber itself,
  // without, the Callable to call, which lives in `callables_` (never moved) as long as the
  // event.
  struct Handler {
    ql::Handle subscriber;
    Method method;
    void* target;
  };

  // Out of line, so that the raise itself stays small.
  [[gnu::noinline, gnu::cold]] void Trace(Args... args) {
    EventTrace::Record(hub_, name_, {EventTrace::Text(args)...});
  }

  std::string DeadSubscriberMessage() const {
    return ql::Str(hub_, ".", name_, ": a handler must belong to a live component; pass `this`");
  }
  void Add(ql::Component* subscriber, Handler h) {
    QL_ERR_FAIL_COND(!subscriber || !subscriber->alive(), DeadSubscriberMessage());
    h.subscriber = subscriber->handle();
    handlers_.push_back(h);
  }

  const char* hub_;
  const char* name_;
  std::vector<Handler> handlers_;
  std::vector<std::unique_ptr<Callable>> callables_;
};
