// Whole coins from floating-point payouts, and coin sums that stop at the 32-bit edges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "hud/coin_math.h"

namespace {

// Halves move away from zero on both sides: 2.5 gives 3, where rounding half to even would give 2,
// and -7.5 gives -8. Anything closer to zero than a half, such as 0.49 or -0.4, gives 0.
TEST(CoinMath, WholeCoinsRoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    float amount;
    int coins;
  } cases[] = {
      {7.5f, 8},   {-7.5f, -8},   {0.5f, 1},       {-0.5f, -1},     {0.49f, 0},  {2.5f, 3},
      {60.75f, 61}, {1392.0001f, 1392}, {-11250.0f, -11250}, {0.0f, 0}, {-0.4f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(coins::WholeCoins(c.amount), c.coins) << c.amount;
}

// Converting a float outside the int range, or NaN, straight to int is undefined in C++, so these
// inputs need their own results. 3.0e9 lies above INT_MAX (2147483647) and stops there.
TEST(CoinMath, WholeCoinsStopsAtTheIntRangeAndPaysNothingForNaN) {
  EXPECT_EQ(coins::WholeCoins(3.0e9f), INT_MAX);
  EXPECT_EQ(coins::WholeCoins(-3.0e9f), INT_MIN);
  EXPECT_EQ(coins::WholeCoins(INFINITY), INT_MAX);
  EXPECT_EQ(coins::WholeCoins(-INFINITY), INT_MIN);
  EXPECT_EQ(coins::WholeCoins(NAN), 0);
}

TEST(CoinMath, SumsAndProductsSaturateInsteadOfWrapping) {
  EXPECT_EQ(coins::SaturatingAdd(INT_MAX - 10, 100), INT_MAX);
  EXPECT_EQ(coins::SaturatingAdd(INT_MIN + 10, -100), INT_MIN);
  EXPECT_EQ(coins::SaturatingAdd(100, -250), -150);
  EXPECT_EQ(coins::SaturatingMul(INT_MAX / 2, 4000), INT_MAX);
  // The true product is -4000000000, below INT_MIN (-2147483648), so the result stops at the lower
  // edge.
  EXPECT_EQ(coins::SaturatingMul(-1000000, 4000), INT_MIN);
  EXPECT_EQ(coins::SaturatingMul(3, 4000), 12000);
}

}  // namespace
