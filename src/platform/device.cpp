/*
 * Keeps the simulated device in one shared state: clock, random numbers, memory size, quality,
 * opened addresses, back key and touches. Reset puts this state back to its defaults under a given
 * seed, which makes random draws repeatable. The virtual clock moves only when it is advanced,
 * while the system clock is read afresh at each call of Now. Times are UTC microseconds plus an
 * offset in minutes, and the calendar helpers convert between day counts and dates for parsing and
 * formatting. EndFrame must run once per frame to release the back key.
 */
#include "platform/device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/log.h"

namespace ql {
namespace {

struct DeviceState {
  std::mt19937_64 rng{0};
  int memoryMb = 4096;
  bool virtualClock = true;
  LocalTime clock{1767261600LL * 1000000LL, 0};  // 2026-01-01T10:00:00+00:00
  double clockCarry = 0.0;
  int quality = 5;
  bool neverSleep = false;
  std::function<bool(const std::string&)> opener;
  std::vector<std::string> opened;
  bool backDown = false;
  bool backPressedPending = false;
  std::vector<Touch> touches;
};

DeviceState& D() {
  static DeviceState s;
  return s;
}

// Falls back to 4096 when the file cannot be opened or has no MemTotal entry. The value is in kB,
// so 16384000 becomes 16000 MB.
int ReadMemoryMb() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 4096;
  char key[64];
  long kb = 0;
  int mb = 4096;
  while (std::fscanf(f, "%63s %ld kB", key, &kb) == 2) {
    if (std::string_view(key) == "MemTotal:") {
      mb = static_cast<int>(kb / 1024);
      break;
    }
  }
  std::fclose(f);
  return mb;
}

// Days since 1970-01-01. Years are counted from March, so a leap day falls at the end of its year
// and the month lengths follow one formula. 1970-01-01 becomes year 1969, day 306: 4 * 146097 +
// 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, year 369 of it and day 306, which is month
// index 10, so January 1; January and February add the year back, giving 1970.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
}

}  // namespace

void Device::Reset(uint64_t seed) {
  DeviceState& s = D();
  // The opener is the one setting that outlives a reset; the list of opened addresses does not.
  auto opener = s.opener;
  s = DeviceState{};
  s.opener = opener;
  s.rng.seed(seed);
  s.memoryMb = ReadMemoryMb();
}

int Device::systemMemorySize() { return D().memoryMb; }
void Device::SetSystemMemorySize(int mb) { D().memoryMb = mb; }

LocalTime Device::Now() {
  DeviceState& s = D();
  if (s.virtualClock) return s.clock;
  using namespace std::chrono;
  LocalTime t;
  t.unixMicros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(t.unixMicros / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  t.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return t;
}

void Device::UseVirtualClock(const LocalTime& start) {
  D().virtualClock = true;
  D().clock = start;
  // A fraction left over from the previous clock must not leak into the new one.
  D().clockCarry = 0.0;
}
void Device::UseSystemClock() { D().virtualClock = false; }
bool Device::virtualClock() { return D().virtualClock; }

namespace {
// The clock stays within the years 1 to 9999, which ISO 8601 texts can show and which keep every
// sum of microseconds far inside 64 bits.
int64_t EarliestMicros() { return DaysFromCivil(1, 1, 1) * 86400 * 1000000; }
// The start of the day after 9999-12-31, less one microsecond.
int64_t LatestMicros() { return (DaysFromCivil(9999, 12, 31) + 1) * 86400 * 1000000 - 1; }

// `micros` moved by `delta` microseconds, held to that range.
int64_t MovedClock(int64_t micros, double delta) {
  const double target = static_cast<double>(micros) + delta;
  // Written as a negated comparison so that NaN lands here too. A NaN step leaves the clock where
  // it was; an infinite one stops at the nearer limit.
  if (!(target >= static_cast<double>(EarliestMicros()))) {
    if (!std::isnan(delta)) Log::Warning("device clock: moved before the year 1; it stops there");
    return std::isnan(delta) ? micros : EarliestMicros();
  }
  if (target > static_cast<double>(LatestMicros())) {
    Log::Warning("device clock: moved past the year 9999; it stops there");
    return LatestMicros();
  }
  // In range, so the step fits 64 bits; adding it as an integer keeps the microseconds exact.
  return micros + static_cast<int64_t>(delta);
}
}  // namespace

void Device::AdvanceClockHours(double hours) {
  D().clock.unixMicros = MovedClock(D().clock.unixMicros, hours * 3600.0 * 1e6);
}

void Device::AdvanceClock(double seconds) {
  DeviceState& s = D();
  if (!s.virtualClock) return;
  // Whole microseconds move the clock; the remainder is carried so frames do not drift.
  s.clockCarry += seconds * 1e6;
  // Handles steps too large or not finite before the cast below, which is undefined for values
  // outside 64 bits. Clearing the carry keeps a NaN or infinity from spoiling later frames.
  if (!std::isfinite(s.clockCarry) || std::fabs(s.clockCarry) > 1e15) {
    s.clock.unixMicros = MovedClock(s.clock.unixMicros, s.clockCarry);
    s.clockCarry = 0.0;
    return;
  }
  // At 60 frames a second the first step of 16666.67 moves the clock by 16666 and carries 0.67;
  // the next reaches 17333.33 less the 0.67 already short of a whole, that is 16667.33, and moves
  // it by 16667.
  int64_t whole = static_cast<int64_t>(s.clockCarry);
  s.clock.unixMicros = MovedClock(s.clock.unixMicros, static_cast<double>(whole));
  s.clockCarry -= static_cast<double>(whole);
}

// Writes to out only on success.
bool Device::ParseIsoTime(std::string_view text, LocalTime& out) {
  int y, mo, d, h, mi, se, n = 0;
  std::string str(text);
  // The count of 19 consumed characters enforces full-width fields, so "2026-1-1T10:00:00" is
  // refused.
  if (std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &n) != 6 || n != 19)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
  size_t i = 19;
  int64_t micros = 0;
  if (i < str.size() && str[i] == '.') {
    ++i;
    int64_t scale = 100000;
    size_t digits = 0;
    while (i < str.size() && std::isdigit(static_cast<unsigned char>(str[i]))) {
      // The fraction ".25" adds 200000 and then 50000. Digits after the sixth are accepted but add
      // nothing, as the scale has reached zero.
      if (scale > 0) micros += (str[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
  }
  int offset = 0;
  if (i < str.size() && (str[i] == 'Z' || str[i] == 'z')) {
    ++i;
  } else if (i < str.size() && (str[i] == '+' || str[i] == '-')) {
    int oh, om, m2 = 0;
    // Exactly five characters must follow the sign, so "+02:00" passes and "+0200" does not.
    if (std::sscanf(str.c_str() + i + 1, "%2d:%2d%n", &oh, &om, &m2) != 2 || m2 != 5) return false;
    offset = (oh * 60 + om) * (str[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return false;  // a time without its zone is ambiguous
  }
  if (i != str.size()) return false;
  int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  int64_t localSecs = days * 86400 + h * 3600 + mi * 60 + se;
  // Subtracting the offset turns local time into UTC: 12:00 at +02:00 is stored as 10:00.
  out.unixMicros = (localSecs - offset * 60) * 1000000 + micros;
  out.utcOffsetMinutes = offset;
  return true;
}

std::string Device::FormatIsoTime(const LocalTime& t) {
  int64_t local = t.unixMicros + static_cast<int64_t>(t.utcOffsetMinutes) * 60 * 1000000;
  // Rounds down rather than toward zero, so times before 1970 keep a positive fraction. A local
  // value of -1 gives second -1 and 999999 microseconds, the last moment of 1969-12-31. The day
  // division below does the same.
  int64_t secs = local >= 0 ? local / 1000000 : (local - 999999) / 1000000;
  int64_t micros = local - secs * 1000000;
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int64_t rem = secs - days * 86400;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  // The sign is printed separately because an offset of -30 minutes has zero whole hours and would
  // lose it.
  int off = std::abs(t.utcOffsetMinutes);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%07lld%c%02d:%02d", y, m, d,
                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60),
                static_cast<long long>(micros * 10), t.utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
  return buf;
}

int Device::RandomRange(int min, int maxExclusive) {
  // An empty range returns min without a draw, so the random sequence does not move on. The
  // distribution includes both ends, hence the minus one: 0 and 3 give 0, 1 or 2.
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> dist(min, maxExclusive - 1);
  return dist(D().rng);
}

float Device::RandomRange(float min, float max) {
  if (max <= min) return min;
  // The distribution leaves out its upper end, so the bound is raised by one float step to let max
  // itself come up; the min below holds the result to max.
  std::uniform_real_distribution<float> dist(min, std::nextafter(max, max + 1.0f));
  return std::min(dist(D().rng), max);
}

float Device::RandomValue() { return RandomRange(0.0f, 1.0f); }

int Device::qualityLevel() { return D().quality; }
void Device::SetQualityLevel(int level) {
  if (level < 0 || level >= kQualityLevels) {
    int clamped = std::clamp(level, 0, kQualityLevels - 1);
    Log::Warning(Str("quality level ", level, " is outside 0..", kQualityLevels - 1, "; using ", clamped));
    level = clamped;
  }
  D().quality = level;
}

bool Device::neverSleep() { return D().neverSleep; }
void Device::SetNeverSleep(bool on) { D().neverSleep = on; }

bool Device::OpenURL(std::string_view url) {
  std::string u(url);
  bool safe = u.rfind("https://", 0) == 0 && u.size() > 8 &&
              u.find_first_of(" \t\r\n\"'`\\") == std::string::npos;
  if (!safe) {
    Log::Error(Str("refusing to open '", u, "': only plain https:// addresses are opened"));
    return false;
  }
  // Recorded before the opener runs, so the list holds every accepted address even if opening it
  // fails. Refused ones are not listed.
  D().opened.push_back(u);
  if (D().opener) return D().opener(u);
  Log::Info(Str("would open ", u, " (no browser in this run)"));
  return true;
}
void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) { D().opener = std::move(opener); }
const std::vector<std::string>& Device::openedUrls() { return D().opened; }

bool Device::backKeyDown() { return D().backDown; }
void Device::PressBackKey() { D().backDown = true; }
const std::vector<Touch>& Device::touches() { return D().touches; }
void Device::SetTouches(std::vector<Touch> touches) { D().touches = std::move(touches); }

// Touches are left alone here; they stay until the next SetTouches or Reset.
void Device::EndFrame() { D().backDown = false; }

}  // namespace ql
