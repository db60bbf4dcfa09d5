/*
 * Turns a number of seconds into the timer's text, cutting minutes and seconds toward zero.
 */
#include "core/timer_utility.h"

#include <climits>
#include <cmath>

#include "platform/time.h"

namespace {

// Truncation toward zero, kept inside int so that absurd inputs cannot overflow the cast.
int TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  const float whole = std::trunc(value);
  // As a float INT_MAX rounds up to 2147483648, so >= catches the first value the cast could not
  // hold.
  if (whole >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (whole <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(whole);
}

}  // namespace

std::string TimerUtility::SecToMin(float numSec) {
  const float t = numSec - ql::Time::deltaTime();
  const int minutes = TruncToInt(t / 60.0f);
  const int seconds = TruncToInt(std::fmod(t, 60.0f));
  std::string text;
  if (minutes < 10) text += '0';
  text += std::to_string(minutes);
  text += seconds >= 10 ? " : " : " : 0";
  text += std::to_string(seconds);
  return text;
}
