// WAV headers: the input is the whole file.
#include <cstring>
#include <string>

#include "platform/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto readAt = [&](std::uint64_t offset, void* out, std::size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(out, data + offset, n);
    return true;
  };
  ql::AudioClip clip;
  std::string error;
  if (ql::ParseWav(readAt, size, clip, error)) {
    // What it accepts describes a sound that the file can hold.
    if (clip.channels < 1 || clip.sampleRate < 1 || !(clip.length >= 0.0f)) __builtin_trap();
    if (static_cast<double>(clip.length) > static_cast<double>(size)) __builtin_trap();
  }
  return 0;
}
