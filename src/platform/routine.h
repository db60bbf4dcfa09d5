#pragma once
// Resumable routines as C++20 coroutines, owned by a component:
//
//   Routine Blink() {
//     while (true) {
//       co_await WaitSeconds{0.5f};   // scaled time: stretches with timeScale, stops at 0
//       light->SetActive(!light->activeSelf());
//     }
//   }
//   ... StartCoroutine(Blink());
//
// Waits are checked once per frame, after Update. A routine ends when it returns, when its
// component is destroyed, or when its object stops being active in the hierarchy.
#include "platform/compat.h"
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace ql {

enum class WaitKind : uint8_t { None, Scaled, Realtime, NextFrame, Until };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    int64_t until = 0;      // tick deadline for Scaled / Realtime waits
    int suspendedFrame = 0; // a wait never ends in the frame it began
    std::function<bool()> predicate;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(compat::coroutine_handle<promise_type>::from_promise(*this)); }
    compat::suspend_always initial_suspend() noexcept { return {}; }
    compat::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    // Frames come from the engine's slabs: a routine started every few seconds in play
    // would otherwise go to the heap each time.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };
  using Handle = compat::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

namespace detail {
int CurrentFrame();
int64_t ScaledNow();
int64_t RealNow();
int64_t SecondsToTicks(double s);
}  // namespace detail

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = WaitKind::Scaled;
    p.until = detail::ScaledNow() + detail::SecondsToTicks(seconds);
    p.suspendedFrame = detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = WaitKind::Realtime;
    p.until = detail::RealNow() + detail::SecondsToTicks(seconds);
    p.suspendedFrame = detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().wait = WaitKind::NextFrame;
    h.promise().suspendedFrame = detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Until;
    h.promise().predicate = std::move(predicate);
    h.promise().suspendedFrame = detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

}  // namespace ql
