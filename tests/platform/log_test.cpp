// Values from outside reach the log cut short, and no line floods it.
#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"

namespace ql {
namespace {

TEST(LogTest, LongValuesAndLinesAreCutAndSaySo) {
  struct Case {
    std::string value;
    size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"short", 200, "short"},
      {std::string(300, 'a'), 200, std::string(200, 'a') + "... (100 more bytes)"},
      // Never half a character: the cut moves back to where the two-byte letter starts.
      {"ab\xc3\xa9" "cd", 3, "ab... (4 more bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutForLog(c.value, c.max), c.expected);

  Log::SetEcho(false);
  Log::Clear();
  Log::Warning("stored '" + std::string(10 << 20, 'x') + "'");
  ASSERT_EQ(Log::Lines().size(), 1u);
  EXPECT_LT(Log::Lines()[0].text.size(), 9000u);
  EXPECT_NE(Log::Lines()[0].text.find("more bytes)"), std::string::npos);
  Log::Clear();
  Log::SetEcho(true);
}

}  // namespace
}  // namespace ql
