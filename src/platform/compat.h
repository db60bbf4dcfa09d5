#pragma once
// What the engine takes from the C++20 library, spelled so that it also compiles against the
// older C++ library of the browser build, which keeps coroutines under std::experimental and
// has no std::bit_cast. Code uses the ql::compat names below instead of the std ones.
#include <cstring>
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

}  // namespace ql::compat
