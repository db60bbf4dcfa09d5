#pragma once
// Reading the game's data files (scenes, prefabs, settings, scenarios) as a hostile file would
// be read: only regular files, of a bounded size, with bounded nesting and numbers that fit.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ql {

// Deeper than any file of ours (a scene's deepest object is a few dozen levels down), shallow
// enough that walking a document recursively cannot run out of stack.
constexpr int kMaxJsonDepth = 128;
// Far above the largest scene; stops a runaway read of something that never ends.
constexpr std::size_t kMaxDataFileBytes = std::size_t{64} << 20;

// Reads all of `path` into `text`. Refuses what is not a regular file (a directory, a FIFO, a
// device such as /dev/zero) without blocking on it, and files over `maxBytes`. False with
// `error` saying why, without the path.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// What is wrong with a document, for the caller to word in its own style.
struct JsonProblem {
  std::size_t line = 0;  // 1-based position of malformed text (a number that does not fit a
  std::size_t column = 0;  // double included); 0 when the document is well formed but too deep
  std::string path;      // the JSON path where it went wrong ("/objects/3/children"), cut short
  std::string what;      // "syntax error while parsing ...", "nesting deeper than 128 levels"
};

// Parses `text` as one JSON document, refusing nesting deeper than kMaxJsonDepth before anything
// recursive walks it.
bool ParseJson(const std::string& text, nlohmann::json& out, JsonProblem& problem);
bool ParseJson(const std::string& text, nlohmann::ordered_json& out, JsonProblem& problem);
// "name: line L, column C: not valid JSON (what)" or "name: PATH: what".
std::string DescribeJsonProblem(std::string_view name, const JsonProblem& problem);

// Both of the above; `error` starts with the path.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error,
                  std::size_t maxBytes = kMaxDataFileBytes);

}  // namespace ql
