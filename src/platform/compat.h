#pragma once
// What the engine takes from the C++20 library, spelled so that it also compiles against the
// older C++ library of the browser build, which keeps coroutines under std::experimental and
// has neither std::bit_cast nor std::from_chars / std::to_chars for floating point. Code uses
// the ql::compat names below instead of the std ones.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
namespace ql::compat {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace ql::compat
#else
#include <experimental/coroutine>
namespace ql::compat {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace ql::compat
#endif

#include <version>
#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace ql::compat {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
#endif
}

#if defined(__cpp_lib_to_chars)
using std::from_chars;
using std::to_chars;
#else
using std::from_chars;
using std::to_chars;
// std::to_chars for a float, shortest form: the fewest significant digits that read back as the
// same float.
inline std::to_chars_result to_chars(char* first, char* last, float value) {
  char text[32];
  int length = 0;
  for (int digits = 1; digits <= 9; ++digits) {
    length = std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  if (length <= 0 || length > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(length));
  return {first + length, std::errc{}};
}
// std::from_chars for a float in the general format: no leading blank or '+', no hexadecimal.
inline std::from_chars_result from_chars(const char* first, const char* last, float& value) {
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || std::isspace(static_cast<unsigned char>(*digits)) || *digits == '+')
    return {first, std::errc::invalid_argument};
  // No hexadecimal in the general format: "0x1p3" reads as the 0 before the x.
  if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    value = digits == first ? 0.0f : -0.0f;
    return {digits + 1, std::errc{}};
  }
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const float parsed = std::strtof(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc{}};
}
#endif

}  // namespace ql::compat
