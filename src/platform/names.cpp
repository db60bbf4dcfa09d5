#include "platform/names.h"

#include <algorithm>
#include <cctype>

namespace ql {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative char values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance in a single row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b. "cat" to "cut" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous pass's row[j - 1], which the inner loop has already overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> CloseMatches(std::string_view wanted, const std::vector<std::string>& names) {
  // No name of ours is anywhere near this long, and the edit distance costs the product of the
  // lengths: a name from a hostile file could take minutes.
  constexpr size_t kLongestHinted = 256;
  if (wanted.size() > kLongestHinted) return {};
  const std::string w = Lower(wanted);
  const size_t limit = std::max<size_t>(2, w.size() / 3);
  std::vector<std::pair<size_t, std::string>> near;
  for (const std::string& n : names) {
    if (n.size() > kLongestHinted) continue;
    const std::string ln = Lower(n);
    // The distance is at least the difference in length.
    const size_t gap = w.size() > ln.size() ? w.size() - ln.size() : ln.size() - w.size();
    const size_t d = gap > limit ? gap : EditDistance(w, ln);
    // A name that contains the one asked for (or the other way round) is near whatever its length.
    const bool contains = !w.empty() && (ln.find(w) != std::string::npos || w.find(ln) != std::string::npos);
    if (d <= limit || contains) near.emplace_back(d, n);
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < near.size() && i < 3; ++i) out.push_back(near[i].second);
  return out;
}

std::string CloseNames(std::string_view wanted, const std::vector<std::string>& names) {
  std::vector<std::string> close = CloseMatches(wanted, names);
  std::string out;
  if (!close.empty()) {
    out = "did you mean ";
    for (size_t i = 0; i < close.size(); ++i) out += (i ? ", '" : "'") + close[i] + "'";
    out += "?";
  } else if (!names.empty() && names.size() <= 12) {
    out = "expected one of ";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", '" : "'") + names[i] + "'";
  }
  return out;
}

}  // namespace ql
