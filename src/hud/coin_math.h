#pragma once
// Coin arithmetic of the HUD. Balances live in 32-bit ints in the store; a sum that would leave
// that range stops at its edge instead of wrapping a rich player into debt.
#include <cstdint>

namespace coins {

int SaturatingAdd(int a, int b);
int SaturatingMul(int a, int b);

// A payout computed in floating point as whole coins: nearest whole number, halves away from
// zero (7.5 gives 8, -7.5 gives -8). Beyond the 32-bit range it stops at the edge; NaN pays 0.
int WholeCoins(float amount);

}  // namespace coins
