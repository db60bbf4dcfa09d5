#pragma once
// Images under assets/ as GL textures, loaded on first use and kept for the run.
#include <map>
#include <set>
#include <string>

#include "backends/gl/gl_api.h"
#include "platform/model.h"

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
  // An image a model file carries (its sampler's wrapping), decoded on first use; the white
  // texture when it does not decode, said once.
  GLuint Get(const Model& model, int image);
  GLuint white();
  // Whether a texture this cache made has texels that are not fully opaque (holes to cut out).
  bool HasClearTexels(GLuint texture) const { return clear_.count(texture) > 0; }
  // Between mip levels: blended (trilinear), or the nearest level alone, which on a CPU
  // rasteriser spares half the texel reads of every textured pixel. Applies to every texture.
  void SetTrilinear(bool on);

 private:
  GLuint Upload(const unsigned char* rgba, int width, int height, bool repeat);
  std::map<std::string, GLuint> textures_;
  std::set<GLuint> clear_;
  GLuint white_ = 0;
  bool trilinear_ = true;
};

// An empty RGBA picture of its own to draw into (not in any cache), clamped at its edges; bound
// to GL_TEXTURE_2D when it returns.
GLuint NewColorTarget(int width, int height, GLint minFilter, GLint magFilter);

}  // namespace ql::gl
