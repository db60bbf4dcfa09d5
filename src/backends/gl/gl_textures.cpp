/*
 * Loads image files into GL textures once and returns the same id afterwards, with one shared 1x1
 * white texture standing in for images that fail to load. The cache owns the ids, so callers must
 * not delete them. A first load leaves the new texture bound on the active unit.
 */
#include "backends/gl/gl_textures.h"

#include <stb_image.h>

#include "platform/assets.h"
#include "platform/log.h"

namespace ql::gl {

TextureCache::~TextureCache() {
  // Several failed paths may map to white_, so it is skipped here and deleted once below.
  for (auto& [path, id] : textures_)
    if (id != white_) glDeleteTextures(1, &id);
  if (white_) glDeleteTextures(1, &white_);
}

GLuint TextureCache::white() {
  if (!white_) {
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // There are no mipmaps, and the default minifying filter would need them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  return white_;
}

GLuint TextureCache::Get(const std::string& assetPath, bool repeat) {
  // Wrap mode belongs to the texture, so an image used both ways needs two entries.
  std::string key = assetPath + (repeat ? "#repeat" : "");
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  std::string file = assets::Root() + "/" + assetPath;
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(1);  // GL's rows run bottom-up
  unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!pixels) {
    Log::Warning(Str("image '", assetPath, "' could not be read (", stbi_failure_reason(), "); drawn plain"));
    // Caching the failure keeps later calls from trying the file again.
    return textures_[key] = white();
  }
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  stbi_image_free(pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return textures_[key] = id;
}

}  // namespace ql::gl
