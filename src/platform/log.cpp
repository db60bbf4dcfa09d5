/*
 * Every message goes through Write, which shortens it, stores it in one process-wide state and
 * perhaps echoes it to stderr. Lines and Contains read that same store, so echo settings never
 * change what they find.
 */
#include "platform/log.h"

#include <cstdio>

namespace ql {
namespace {

constexpr size_t kKeptLines = 4000;

struct LogState {
  std::vector<LogLine> lines;
  bool echo = true;
  LogLevel minEcho = LogLevel::Info;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

std::string CutForLog(std::string_view value, std::size_t max) {
  if (value.size() <= max) return std::string(value);
  // Backs up over UTF-8 continuation bytes (10xxxxxx). If a two-byte character starts at byte 199
  // and max is 200, keep drops to 199 and the whole character is left out.
  std::size_t keep = max;
  while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
  return Str(value.substr(0, keep), "... (", value.size() - keep, " more bytes)");
}

void Log::Write(LogLevel level, std::string_view text) {
  // However a caller built it, one line never floods the log or the memory kept for it.
  constexpr std::size_t kMaxLine = 8192;
  // Declared outside the `if` because `text` views it until the end of the function.
  std::string cut;
  if (text.size() > kMaxLine) {
    cut = CutForLog(text, kMaxLine);
    text = cut;
  }
  LogState& s = State();
  // Dropping the oldest 2000 at once spares shifting the whole vector on each write at the limit.
  if (s.lines.size() >= kKeptLines) s.lines.erase(s.lines.begin(), s.lines.begin() + kKeptLines / 2);
  s.lines.push_back({level, std::string(text)});
  if (s.echo && level >= s.minEcho) {
    std::fprintf(stderr, "[%s] %.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
  }
}

const std::vector<LogLine>& Log::Lines() { return State().lines; }
void Log::Clear() { State().lines.clear(); }
void Log::SetEcho(bool on) { State().echo = on; }
void Log::SetMinimumEchoLevel(LogLevel level) { State().minEcho = level; }

bool Log::Contains(std::string_view part) {
  for (const LogLine& line : State().lines) {
    if (line.level != LogLevel::Info && line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ql
