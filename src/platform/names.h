#pragma once
// "Did you mean" help for names that were not found: types, fields, events, keys.
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The few names nearest to `wanted` (case-insensitive edit distance, or containing it), nearest
// first; none when nothing is near.
std::vector<std::string> CloseMatches(std::string_view wanted, const std::vector<std::string>& names);
// "did you mean 'A', 'B'?" when something is near, else "expected one of ..." for a short list,
// else empty.
std::string CloseNames(std::string_view wanted, const std::vector<std::string>& names);

}  // namespace ql
