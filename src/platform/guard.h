#pragma once
// The one guard around code the engine runs on a component's behalf: lifecycle hooks, routines,
// delayed calls, bound operations, button listeners, contact, visibility and IK callbacks,
// tween callbacks and hub raises. An exception is caught and logged in the engine's one style,
//   <Type> on <object path>: <what>: <message>
// and the caller goes on with the frame, as a scene file or a component must never end it.
#include <exception>
#include <string_view>
#include <utility>

namespace ql {

class Component;
class GameObject;

// Logs a failure of `what` done for `c` (null: the engine itself).
void LogCallbackError(const Component* c, std::string_view what, std::string_view message);
// For work done for an object rather than one of its components (a tween moving it): `kind`
// stands where the component type would.
void LogCallbackError(std::string_view kind, const GameObject* o, std::string_view what, std::string_view message);

namespace detail {
// Both log the exception in flight; call them only inside a catch block.
void LogCurrentException(const Component* c, std::string_view what) noexcept;
void LogCurrentException(std::string_view kind, const GameObject* o, std::string_view what) noexcept;
}  // namespace detail

// Runs f(); false when it threw (and the exception was logged).
template <class F>
bool Guarded(const Component* c, std::string_view what, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    detail::LogCurrentException(c, what);
    return false;
  }
}

template <class F>
bool Guarded(std::string_view kind, const GameObject* o, std::string_view what, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    detail::LogCurrentException(kind, o, what);
    return false;
  }
}

// Logs an exception a routine stored when it threw (routines run outside any guard).
void LogException(const Component* c, std::string_view what, const std::exception_ptr& error) noexcept;

}  // namespace ql
