#pragma once
// Files under assets/ that scene data names by path: sound clips, sprites, textures, fonts,
// models. Loading reads just enough of each file to know what the game needs of it (a clip's
// length, an image's size), so headless runs see the same values as windowed ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

enum class AssetKind { Any, AudioClip, Sprite, Texture, Font, Model };
const char* AssetKindName(AssetKind kind);

struct Asset {
  virtual ~Asset() = default;
  std::string path;  // relative to the assets folder, as scene files name it
};

struct AudioClip final : Asset {
  static constexpr AssetKind kKind = AssetKind::AudioClip;
  float length = 0.0f;  // seconds
  int sampleRate = 0;
  int channels = 0;
};

struct Sprite final : Asset {
  static constexpr AssetKind kKind = AssetKind::Sprite;
  int width = 0;
  int height = 0;
};

struct Texture final : Asset {
  static constexpr AssetKind kKind = AssetKind::Texture;
  int width = 0;
  int height = 0;
};

struct Font final : Asset {
  static constexpr AssetKind kKind = AssetKind::Font;
};

// Reads a WAV file's format and length from its RIFF chunks, given a way to read `n` bytes at
// an offset and the file's size. Every size the file declares is checked against that size
// before it is used, so nothing is ever allocated from a header. False with `error` set for a
// file that is not a usable WAV.
bool ParseWav(const std::function<bool(std::uint64_t offset, void* out, std::size_t n)>& readAt,
              std::uint64_t fileSize, AudioClip& clip, std::string& error);

namespace assets {
// The folder scene data is read from.
const std::string& Root();
void SetRoot(std::string root);
// Finds the default assets folder: $QUADLINE_ASSETS, the installed copy, or the source tree.
std::string DefaultRoot();
// Loads (once, then cached) the asset at `path`; on failure returns null and says why.
std::shared_ptr<const Asset> Load(AssetKind kind, std::string_view path, std::string& error);
template <class A>
std::shared_ptr<const A> Load(std::string_view path, std::string& error) {
  return std::dynamic_pointer_cast<const A>(Load(A::kKind, path, error));
}
void ClearCache();
}  // namespace assets

}  // namespace ql
