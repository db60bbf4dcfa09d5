// The portability names behave as the standard ones do, with either C++ library behind them.
#include "platform/compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ql {
namespace {

// Holds float-to-text, text-to-float and bit casting to fixed samples. Written text is judged by
// its length and by reading it back, not by its spelling. Parsed text is judged by the error code
// and, on success, by the characters used and the value.
TEST(Compat, FloatToCharsIsShortestAndReadsBack) {
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c : {Case{0.1f, "0.1"}, Case{1.0f, "1"}, Case{-2.5f, "-2.5"}, Case{1e-3f, "0.001"},
                        Case{3.4028235e38f, "3.4028235e+38"}}) {
    char buf[32];
    auto [end, ec] = compat::to_chars(buf, buf + sizeof buf, c.value);
    ASSERT_EQ(ec, std::errc{}) << c.text;
    const std::string text(buf, end);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
    EXPECT_LE(text.size(), std::string(c.text).size()) << text;
  }
  char tiny[2];
  // 0.125 needs five characters and the buffer has two, so an error is due instead of a cut text.
  EXPECT_EQ(compat::to_chars(tiny, tiny + sizeof tiny, 0.125f).ec, std::errc::value_too_large);
}

TEST(Compat, FloatFromCharsAcceptsWhatTheStandardAccepts) {
  struct Case {
    const char* text;
    std::errc ec;
    size_t used;  // characters consumed when it parses
    float value;
  };
  // "0x1p3" succeeds with one character used, because only the leading 0 belongs to a decimal
  // number. A leading plus sign or space is refused.
  for (const Case& c : {Case{"1.5", std::errc{}, 3, 1.5f}, Case{"-0.25x", std::errc{}, 5, -0.25f},
                        Case{"2e3", std::errc{}, 3, 2000.0f}, Case{"+1.0", std::errc::invalid_argument, 0, 0},
                        Case{" 1.0", std::errc::invalid_argument, 0, 0}, Case{"0x1p3", std::errc{}, 1, 0.0f},
                        Case{"abc", std::errc::invalid_argument, 0, 0},
                        Case{"1e999", std::errc::result_out_of_range, 5, 0}}) {
    const std::string text = c.text;
    float value = 0;
    auto [end, ec] = compat::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(ec, c.ec) << text;
    if (c.ec == std::errc{}) {
      EXPECT_EQ(static_cast<size_t>(end - text.data()), c.used) << text;
      EXPECT_EQ(value, c.value) << text;
    }
  }
}

TEST(Compat, BitCastKeepsTheBits) {
  EXPECT_EQ(compat::bit_cast<std::uint32_t>(1.0f), 0x3F800000u);
  // -0.0f == 0.0f is true, so only the top bit tells them apart.
  EXPECT_EQ(compat::bit_cast<std::uint32_t>(-0.0f), 0x80000000u);
  EXPECT_TRUE(std::signbit(compat::bit_cast<float>(0x80000000u)));
}

}  // namespace
}  // namespace ql
