#pragma once
// Images under assets/ as GL textures, loaded on first use and kept for the run.
#include <map>
#include <string>

#include "backends/gl/gl_api.h"

namespace ql::gl {

class TextureCache {
 public:
  TextureCache() = default;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  // The texture of an asset path (relative to the assets folder); the white texture when the
  // file is missing or unreadable, which is said once per path.
  GLuint Get(const std::string& assetPath, bool repeat);
  GLuint white();

 private:
  std::map<std::string, GLuint> textures_;
  GLuint white_ = 0;
};

}  // namespace ql::gl
