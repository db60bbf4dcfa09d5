#include "platform/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/log.h"

namespace ql {
namespace {

using json = nlohmann::json;

// Where in the text a byte offset is, 1-based.
void LineAndColumn(const std::string& text, std::size_t byte, JsonProblem& problem) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  problem.line = line;
  problem.column = column;
}

// The parser's message without its code and its own (less exact) position.
std::string Reason(const std::exception& e) {
  std::string what = e.what();
  if (const auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
  if (what.starts_with("parse error")) {
    if (const auto at = what.find(": "); at != std::string::npos) what = what.substr(at + 2);
  }
  return CutForLog(what);
}

// Walks the document without building it, so that a document too deep is refused before
// anything recursive touches it, and keeps the JSON path of where it is.
class DepthCheck final : public nlohmann::json_sax<json> {
 public:
  DepthCheck(const std::string& text, JsonProblem& problem) : text_(text), problem_(problem) {}

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool key(string_t& key) override {
    levels_.back().key = key;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    LineAndColumn(text_, position, problem_);
    problem_.path = CutForLog(Path(), 400);
    problem_.what = Reason(e);
    return false;
  }

 private:
  struct Level {
    bool array;
    std::size_t index = 0;  // of the element being read, in an array
    std::string key;        // of the member being read, in an object
  };

  bool Open(bool array) {
    if (levels_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      problem_.path = CutForLog(Path(), 400);
      problem_.what = Str("nesting deeper than ", kMaxJsonDepth, " levels");
      return false;
    }
    levels_.push_back({array, 0, {}});
    return true;
  }
  bool Close() {
    levels_.pop_back();
    return Value();
  }
  bool Value() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    return true;
  }
  std::string Path() const {
    std::string path;
    for (const Level& level : levels_) {
      path += '/';
      path += level.array ? std::to_string(level.index) : CutForLog(level.key, 60);
    }
    return path;
  }

  const std::string& text_;
  JsonProblem& problem_;
  std::vector<Level> levels_;
};

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
  text.clear();
  // Non-blocking, so that opening a FIFO with no writer returns at once instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Str("cannot be read (", std::strerror(errno), ")");
    return false;
  }
  struct stat st{};
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    error = Str("cannot be read (", std::strerror(errno), ")");
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    error = Str("is ", st.st_size, " bytes, more than the ", maxBytes, " allowed");
  } else {
    // Read until the end rather than trusting the size: the file may be growing.
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    ok = true;
    for (;;) {
      if (got == text.size()) {
        if (text.size() > maxBytes) {
          error = Str("grew past the ", maxBytes, " bytes allowed");
          ok = false;
          break;
        }
        text.resize(text.size() + 4096);
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = Str("cannot be read (", std::strerror(errno), ")");
        ok = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  if (!ok) text.clear();
  return ok;
}

namespace {

// Whether no bracket outside a string opens deeper than `limit`: one quick pass over the bytes.
// For a well-formed document this is its real depth; anything else the parser refuses anyway.
bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The slower walk that says where a document goes wrong.
void Diagnose(const std::string& text, JsonProblem& problem) {
  DepthCheck check(text, problem);
  try {
    json::sax_parse(text, &check);
  } catch (const json::exception& e) {
    problem.what = Reason(e);
  }
}

template <class Document>
bool Parse(const std::string& text, Document& out, JsonProblem& problem) {
  problem = {};
  // Too deep: refused before the parser or anything recursive walks it.
  if (!NestingWithin(text, kMaxJsonDepth)) {
    Diagnose(text, problem);
    if (problem.what.empty()) problem.what = Str("nesting deeper than ", kMaxJsonDepth, " levels");
    return false;
  }
  try {
    out = Document::parse(text);
    return true;
  } catch (const json::exception& e) {
    // Malformed, or a number that does not fit a double: find the place.
    Diagnose(text, problem);
    if (problem.what.empty()) problem.what = Reason(e);
    return false;
  }
}

}  // namespace

bool ParseJson(const std::string& text, json& out, JsonProblem& problem) { return Parse(text, out, problem); }
bool ParseJson(const std::string& text, nlohmann::ordered_json& out, JsonProblem& problem) {
  return Parse(text, out, problem);
}

std::string DescribeJsonProblem(std::string_view name, const JsonProblem& problem) {
  if (problem.line == 0) return Str(name, ": ", problem.path.empty() ? "" : problem.path + ": ", problem.what);
  return Str(name, ": line ", problem.line, ", column ", problem.column, ": not valid JSON (", problem.what, ")");
}

bool ReadJsonFile(const std::string& path, json& out, std::string& error, std::size_t maxBytes) {
  std::string text;
  if (!ReadRegularFile(path, maxBytes, text, error)) {
    error = Str(path, ": ", error);
    return false;
  }
  JsonProblem problem;
  if (ParseJson(text, out, problem)) return true;
  error = DescribeJsonProblem(path, problem);
  return false;
}

}  // namespace ql
