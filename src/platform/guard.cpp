/*
 * Turns exceptions and failure messages into error log lines. A component's failure is passed on
 * to the overload taking a kind and an object, so both share one line format, while a null
 * component is logged as the engine. The noexcept functions swallow whatever logging throws, since
 * an escaping exception would end the program.
 */
#include "platform/guard.h"

#include <string>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

namespace {
std::string MessageOf(const std::exception_ptr& error) {
  try {
    // An exception_ptr can't be inspected directly; rethrowing is the way to reach its message,
    // and it must not be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}
}  // namespace

void LogCallbackError(const Component* c, std::string_view what, std::string_view message) {
  if (!c) {
    Log::Error(Str("engine: ", what, ": ", message));
    return;
  }
  LogCallbackError(c->GetType().name, &c->gameObject(), what, message);
}

void LogCallbackError(std::string_view kind, const GameObject* o, std::string_view what, std::string_view message) {
  Log::Error(Str(kind, " on ", o ? o->path() : std::string("(no object)"), ": ", what, ": ", message));
}

void LogException(const Component* c, std::string_view what, const std::exception_ptr& error) noexcept {
  try {
    LogCallbackError(c, what, MessageOf(error));
  } catch (...) {
    // Logging itself failed (out of memory): nothing more can be said.
  }
}

namespace detail {
void LogCurrentException(const Component* c, std::string_view what) noexcept {
  LogException(c, what, std::current_exception());
}
void LogCurrentException(std::string_view kind, const GameObject* o, std::string_view what) noexcept {
  try {
    LogCallbackError(kind, o, what, MessageOf(std::current_exception()));
  } catch (...) {
  }
}
}  // namespace detail

}  // namespace ql
