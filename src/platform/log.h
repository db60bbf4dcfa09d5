#pragma once
// The engine's log: levelled lines that go to stderr and are kept in memory so tests and the
// scenario runner can read what was said.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Write(LogLevel level, std::string_view text);
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }

  // Lines kept since the last Clear (the newest few thousand).
  static const std::vector<LogLine>& Lines();
  static void Clear();
  // True when a warning or error containing `part` was logged since the last Clear.
  static bool Contains(std::string_view part);
  // Echo to stderr (on by default); tests turn it off to keep their output readable.
  static void SetEcho(bool on);
  static void SetMinimumEchoLevel(LogLevel level);
};

// Builds a message from any streamable parts: Str("level ", n, " of ", name).
template <class... Parts>
std::string Str(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

// A value from outside (a stored text, a name from a file) as it may appear in a log line: at most
// `max` bytes of it, cut on a UTF-8 boundary and marked with how much was left out.
std::string CutForLog(std::string_view value, std::size_t max = 200);

}  // namespace ql

// Guard macros in the engine's style: log where and why, then return a safe value.
#define QL_ERR_FAIL_COND_V(cond, ret, msg)                                                     \
  do {                                                                                         \
    if (cond) {                                                                                \
      ::ql::Log::Error(::ql::Str(__FILE__, ":", __LINE__, ": ", msg));                         \
      return ret;                                                                              \
    }                                                                                          \
  } while (0)
#define QL_ERR_FAIL_COND(cond, msg)                                                            \
  do {                                                                                         \
    if (cond) {                                                                                \
      ::ql::Log::Error(::ql::Str(__FILE__, ":", __LINE__, ": ", msg));                         \
      return;                                                                                  \
    }                                                                                          \
  } while (0)
