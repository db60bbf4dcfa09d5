#include "backends/gl/gl_quality.h"

#include <algorithm>
#include <iterator>

namespace ql::gl {

QualitySettings QualityFor(int level) {
  static constexpr QualitySettings kLevels[] = {
      {0.5f, 0, 0, 150.0f, 0.6f, false, false, 25.0f, 1},  // fastest: the phones the game must still run on
      {0.65f, 512, 0, 200.0f, 0.75f, false, false, 40.0f, 1},
      {0.75f, 512, 0, 300.0f, 1.0f, false, false, 60.0f, 1},  // medium
      {0.85f, 1024, 2, 400.0f, 1.2f, false, true, 0.0f, 2},
      {1.0f, 2048, 4, 600.0f, 1.5f, true, true, 0.0f, 2},
      {1.0f, 2048, 4, 900.0f, 2.0f, true, true, 0.0f, 2},  // best
  };
  return kLevels[std::clamp(level, 0, static_cast<int>(std::size(kLevels)) - 1)];
}

}  // namespace ql::gl
