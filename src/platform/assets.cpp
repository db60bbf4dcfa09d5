/*
 * Finds asset files under one root folder and turns each into a small object holding what the game
 * asks of it, such as a sound's length or an image's pixel size. Load looks in a cache keyed by
 * relative path, then checks the path and the file, and lets the requested kind decide what is
 * read. The root and the cache live in one shared state, so changing the root also empties the
 * cache. WAV parsing gets its bytes through a callback and does not depend on where they come
 * from.
 */
#include "platform/assets.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include <unistd.h>

#include "platform/log.h"
#include "platform/model.h"

namespace ql {

bool ParseWav(const std::function<bool(std::uint64_t, void*, std::size_t)>& readAt, std::uint64_t fileSize,
              AudioClip& clip, std::string& error) {
  // WAV numbers are little-endian. The top byte is widened to unsigned before its shift, because
  // 0x80 or more shifted by 24 would not fit an int.
  const auto le32 = [](const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  };
  const auto le16 = [](const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); };
  unsigned char head[12];
  if (fileSize < 12 || !readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  // Every size a chunk declares is held against what the file really has before it is used, so
  // a header that claims gigabytes costs nothing.
  constexpr int kMaxChunks = 4096;  // real files have a handful
  std::uint64_t at = 12;
  // Zero means no format chunk has been accepted yet, since a format with a zero byte rate is
  // refused below.
  std::uint32_t byteRate = 0;
  for (int chunk = 0; chunk < kMaxChunks && at + 8 <= fileSize; ++chunk) {
    unsigned char ch[8];
    if (!readAt(at, ch, 8)) break;
    const std::string id(reinterpret_cast<const char*>(ch), 4);
    const std::uint64_t size = le32(ch + 4);
    at += 8;
    // Cannot wrap below zero: the loop condition guarantees that the eight header bytes just
    // passed lie inside the file.
    const std::uint64_t remaining = fileSize - at;
    if (size > remaining) {
      error = Str("the '", CutForLog(id, 4), "' chunk declares ", size, " bytes but the file has only ", remaining,
                  " after its header");
      return false;
    }
    if (id == "fmt ") {
      unsigned char fmt[16];
      // A longer format chunk is accepted too; its extra bytes are skipped by the step at the end
      // of the loop.
      if (size < 16 || !readAt(at, fmt, 16)) {
        error = "the format chunk is too short";
        return false;
      }
      const int channels = le16(fmt + 2);
      const std::uint32_t rate = le32(fmt + 4);
      byteRate = le32(fmt + 8);
      if (channels < 1 || channels > 8 || rate < 1 || rate > 768000 || byteRate == 0) {
        error = Str("unusable format: ", channels, " channels, ", rate, " Hz, ", byteRate, " bytes a second");
        return false;
      }
      clip.channels = channels;
      clip.sampleRate = static_cast<int>(rate);
    } else if (id == "data") {
      // The length needs the byte rate, so a data chunk that comes before the format chunk ends
      // the search with the error after the loop.
      if (byteRate == 0) break;
      // For example, 88200 bytes at 176400 bytes a second last 0.5 seconds. The samples themselves
      // are not read.
      clip.length = static_cast<float>(static_cast<double>(size) / byteRate);
      return true;
    }
    // Chunks are padded to an even length and the pad byte is not part of the size, so a 5-byte
    // chunk moves on by 6. A missing final pad byte can leave the offset one past the end, where
    // the loop condition stops.
    at += size + (size & 1);
  }
  error = "no format or data chunk";
  return false;
}

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Any: return "asset";
    case AssetKind::AudioClip: return "sound clip (.wav)";
    case AssetKind::Sprite: return "sprite (.png)";
    case AssetKind::Texture: return "texture (.png)";
    case AssetKind::Font: return "font (.ttf)";
    case AssetKind::Model: return "model (.glb)";
  }
  return "asset";
}

namespace assets {
namespace {

struct AssetState {
  std::string root;
  std::map<std::string, std::shared_ptr<const Asset>, std::less<>> cache;
};
AssetState& S() {
  static AssetState s;
  return s;
}

// Gives fewer than n bytes for a short file and none for one that cannot be opened, so callers
// must check the size before indexing.
std::vector<unsigned char> ReadHead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buf(n);
  in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(n));
  buf.resize(static_cast<size_t>(in.gcount()));
  return buf;
}

uint32_t Be32(const unsigned char* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The clip's format and length, from the file itself.
bool ReadWav(const std::string& file, AudioClip& clip, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!in || ec) {
    error = "cannot be read";
    return false;
  }
  const auto readAt = [&](std::uint64_t offset, void* out, std::size_t n) {
    // A read that ran short leaves the stream in a failed state, in which later seeks and reads
    // would fail as well.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(n)));
  };
  return ParseWav(readAt, size, clip, error);
}

// The first 24 bytes are enough: signature at 0, chunk length at 8, chunk type at 12, width at 16,
// height at 20. Both sizes are big-endian, so 00 00 01 00 is 256.
bool ReadPngSize(const std::string& file, int& w, int& h, std::string& error) {
  auto head = ReadHead(file, 24);
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (head.size() < 24 || !std::equal(sig, sig + 8, head.begin()) ||
      std::string(reinterpret_cast<char*>(&head[12]), 4) != "IHDR") {
    error = "not a PNG image";
    return false;
  }
  w = static_cast<int>(Be32(&head[16]));
  h = static_cast<int>(Be32(&head[20]));
  return true;
}

std::string ExeDir() {
  char buf[4096];
  // readlink adds no terminator, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

// The default is worked out on first use. An empty root counts as unset, so SetRoot with an empty
// string brings the default back.
const std::string& Root() {
  if (S().root.empty()) S().root = DefaultRoot();
  return S().root;
}

void SetRoot(std::string root) {
  S().root = std::move(root);
  // Cache keys are relative to the root, so entries from the old folder would answer for files of
  // the new one.
  S().cache.clear();
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("QUADLINE_ASSETS"); env && *env) return env;
#ifndef QL_INSTALLED_ASSETS
#define QL_INSTALLED_ASSETS "../share/quadline/assets"
#endif
  std::filesystem::path installed = std::filesystem::path(ExeDir()) / QL_INSTALLED_ASSETS;
  std::error_code ec;
  // The installed folder counts only if it holds "scenes"; otherwise the source tree is used. A
  // non-empty environment value has already won by here, without a check that it exists.
  if (std::filesystem::is_directory(installed / "scenes", ec)) return installed.lexically_normal().string();
  return QL_SOURCE_ASSETS;
}

std::shared_ptr<const Asset> Load(AssetKind kind, std::string_view path, std::string& error) {
  AssetState& s = S();
  std::string key = std::string(path);
  // Only paths that passed the checks below are ever stored, so a hit needs no second check.
  // Failures are not stored, and the next call tries the file again.
  if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
  if (key.empty() || key.find("..") != std::string::npos || key.front() == '/') {
    error = "asset paths are relative to the assets folder and may not leave it";
    return nullptr;
  }
  std::string file = Root() + "/" + key;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "no such file under " + Root();
    return nullptr;
  }
  std::string ext = std::filesystem::path(key).extension().string();
  std::shared_ptr<Asset> asset;
  switch (kind) {
    case AssetKind::AudioClip: {
      auto clip = std::make_shared<AudioClip>();
      if (ext != ".wav") {
        error = "sound clips are .wav files";
        return nullptr;
      }
      if (!ReadWav(file, *clip, error)) return nullptr;
      asset = clip;
      break;
    }
    case AssetKind::Sprite: {
      auto sp = std::make_shared<Sprite>();
      if (!ReadPngSize(file, sp->width, sp->height, error)) return nullptr;
      asset = sp;
      break;
    }
    case AssetKind::Texture: {
      auto tx = std::make_shared<Texture>();
      if (!ReadPngSize(file, tx->width, tx->height, error)) return nullptr;
      asset = tx;
      break;
    }
    case AssetKind::Font: {
      if (ext != ".ttf") {
        error = "fonts are .ttf files";
        return nullptr;
      }
      asset = std::make_shared<Font>();
      break;
    }
    case AssetKind::Model: {
      if (ext != ".glb") {
        error = "models are glTF binary files (.glb)";
        return nullptr;
      }
      models::Reader read = models::reader();
      if (!read) {
        error = "this build has no model reader";
        return nullptr;
      }
      auto model = std::make_shared<Model>();
      if (!read(file, *model, error)) return nullptr;
      asset = model;
      break;
    }
    case AssetKind::Any: asset = std::make_shared<Font>(); break;
  }
  // The path is filled in while the asset is still writable; callers receive it as const.
  asset->path = key;
  s.cache.emplace(key, asset);
  return asset;
}

// Assets that callers still hold stay alive through their shared pointers; a later Load of the
// same path builds a new object.
void ClearCache() { S().cache.clear(); }

}  // namespace assets
}  // namespace ql
