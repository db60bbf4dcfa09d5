/*
 * Computes in a wider type first and clamps to int afterwards.
 */
#include "hud/coin_math.h"

#include <climits>
#include <cmath>

namespace coins {

int SaturatingAdd(int a, int b) {
  // Widening one operand widens the whole addition: INT_MAX + 1 is 2147483648 here and comes back
  // as INT_MAX.
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

int SaturatingMul(int a, int b) {
  const int64_t product = static_cast<int64_t>(a) * b;
  if (product > INT_MAX) return INT_MAX;
  if (product < INT_MIN) return INT_MIN;
  return static_cast<int>(product);
}

int WholeCoins(float amount) {
  // NaN fails both range tests below and would otherwise reach the cast.
  if (std::isnan(amount)) return 0;
  // In double, so that the edges of the int range compare exactly.
  const double whole = std::round(static_cast<double>(amount));
  if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(whole);
}

}  // namespace coins
