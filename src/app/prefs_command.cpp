/*
 * Carries out one action on the preferences store of a data directory, named by the words of the
 * command line. RunPrefsCommand checks the action and its operand count before the store is
 * touched. Dump and Get then go through ReadEntries, which works on the file only if it exists,
 * while Set and Reset each build one PrefsBatch for Write. ParseValue and the Format functions
 * agree on how a type is spelled, and exit codes pass up from the helpers unchanged.
 */
#include "app/prefs_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "backends/sqlite/sqlite_prefs_store.h"
#include "platform/compat.h"

namespace ql {
namespace {

constexpr const char* kUsage = "usage: quadline prefs dump | get KEY | set KEY VALUE | reset";

int UsageError(std::ostream& err, const std::string& message) {
  err << "error: " << message << '\n' << kUsage << '\n';
  return 2;
}

// A lone "-" is not an integer, as at least one digit must follow the sign; "+5" is not one either
// and ends up as text.
bool IsIntegerText(const std::string& text) {
  const size_t digits = text.starts_with('-') ? 1 : 0;
  return text.size() > digits && std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty result with `error` set when the text has the form of a number but not its range.
std::optional<PrefValue> ParseValue(const std::string& text, std::string& error) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (IsIntegerText(text)) {
    std::int32_t v = 0;
    // The text is known to be digits with an optional minus, so only the range can fail:
    // 2147483648 is an error here and does not quietly become a float or a text.
    if (std::from_chars(first, last, v).ec != std::errc{}) {
      error = fmt::format("{} does not fit a 32-bit int", text);
      return {};
    }
    // The alternative is chosen by position, 0 for int, 1 for float and 2 for text, the same
    // numbers FormatTyped switches on.
    return PrefValue(std::in_place_index<0>, v);
  }
  // Only a text with a point can be a float, so "1e5" stays a text while "1.0e5" is a number.
  if (text.find('.') != std::string::npos) {
    float v = 0;
    const auto [end, ec] = compat::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
      error = fmt::format("{} does not fit a 32-bit float", text);
      return {};
    }
    // The whole text must be used up. "1.2.3" parses as 1.2 with characters left over, so it falls
    // through and is stored as text.
    if (ec == std::errc{} && end == last) return PrefValue(std::in_place_index<1>, v);
  }
  return PrefValue(std::in_place_index<2>, text);
}

// Always shows a point (or is inf/nan), so `set` reads the printed value back as a float.
std::string FormatFloat(float v) {
  std::string s = fmt::format("{}", v);
  if (!std::isfinite(v) || s.find('.') != std::string::npos) return s;
  // The point has to go before the exponent: "1e+20" becomes "1.0e+20", while a plain "3" becomes
  // "3.0".
  const size_t exponent = s.find('e');
  if (exponent == std::string::npos) return s + ".0";
  s.insert(exponent, ".0");
  return s;
}

// Escapes line breaks and other control characters, so each entry of a dump stays on one line.
std::string QuoteText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte such as 0xc3 would be negative,
        // count as below 0x20 and be escaped. As it is, bytes from 0x80 up are printed unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          quoted += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + '"';
}

std::string FormatTyped(const PrefValue& value) {
  switch (value.index()) {
    case 0: return fmt::format("int {}", std::get<0>(value));
    case 1: return "float " + FormatFloat(std::get<1>(value));
    default: return "text " + QuoteText(std::get<2>(value));
  }
}

std::string StorePath(const std::string& dataDir) { return (std::filesystem::path(dataDir) / "prefs.db").string(); }

// Reading never creates, repairs or moves a store: a directory without one simply has no keys,
// and a store that cannot be read is reported as it is.
std::optional<std::vector<PrefEntry>> ReadEntries(const std::string& dataDir, std::ostream& err) {
  std::error_code ec;
  const std::string path = StorePath(dataDir);
  // symlink_status does not follow links, so a dangling link counts as present and is reported by
  // the read below, not taken for an empty store.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::vector<PrefEntry>{};
  std::vector<PrefEntry> entries;
  std::string error;
  if (!ReadPrefsFile(path, entries, error)) {
    err << "error: cannot read the preferences in " << path << " (" << error << "); the file was left as it is\n";
    return {};
  }
  return entries;
}

// Hands the whole batch to a single Commit. A store that does not open or commit gives a message
// and exit code 1.
int Write(const std::string& dataDir, const PrefsBatch& batch, std::ostream& err) {
  std::unique_ptr<PrefsStore> store = OpenSqlitePrefsStore(dataDir);
  if (!store) {
    err << "error: cannot open the preferences in " << dataDir << '\n';
    return 1;
  }
  std::string error;
  if (!store->Commit(batch, error)) {
    err << "error: cannot save the preferences in " << dataDir << " (" << error << ")\n";
    return 1;
  }
  store->Close();
  return 0;
}

int Dump(const std::string& dataDir, std::ostream& out, std::ostream& err) {
  std::optional<std::vector<PrefEntry>> entries = ReadEntries(dataDir, err);
  if (!entries) return 1;
  std::sort(entries->begin(), entries->end(), [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; });
  for (const PrefEntry& entry : *entries) out << entry.key << ' ' << FormatTyped(entry.value) << '\n';
  return 0;
}

int Get(const std::string& dataDir, const std::string& key, std::ostream& out, std::ostream& err) {
  std::optional<std::vector<PrefEntry>> entries = ReadEntries(dataDir, err);
  if (!entries) return 1;
  for (const PrefEntry& entry : *entries) {
    if (entry.key == key) {
      out << FormatTyped(entry.value) << '\n';
      return 0;
    }
  }
  err << "no key '" << key << "' in " << StorePath(dataDir) << '\n';
  return 1;
}

int Set(const std::string& dataDir, const std::string& key, const std::string& text, std::ostream& err) {
  std::string error;
  std::optional<PrefValue> value = ParseValue(text, error);
  // A number out of range is wrong usage (2) and returns before the store is opened.
  if (!value) return UsageError(err, error);
  PrefsBatch batch;
  batch.changes.push_back({key, std::move(value)});
  return Write(dataDir, batch, err);
}

int Reset(const std::string& dataDir, std::ostream& err) {
  PrefsBatch batch;
  batch.clearAll = true;
  return Write(dataDir, batch, err);
}

}  // namespace

int RunPrefsCommand(const std::string& dataDir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  // Must come first: with no words, `args[0]` would be out of bounds and `args.size() - 1` would
  // wrap to a huge number.
  if (args.empty()) return UsageError(err, "prefs needs an action");
  const std::string& action = args[0];
  const size_t operands = args.size() - 1;
  if (action == "dump") {
    if (operands != 0) return UsageError(err, "prefs dump takes no arguments");
    return Dump(dataDir, out, err);
  }
  if (action == "get") {
    if (operands != 1) return UsageError(err, "prefs get takes one KEY");
    return Get(dataDir, args[1], out, err);
  }
  if (action == "set") {
    if (operands != 2) return UsageError(err, "prefs set takes a KEY and a VALUE");
    return Set(dataDir, args[1], args[2], err);
  }
  if (action == "reset") {
    if (operands != 0) return UsageError(err, "prefs reset takes no arguments");
    return Reset(dataDir, err);
  }
  return UsageError(err, fmt::format("unknown prefs action '{}'", action));
}

}  // namespace ql
