/*
 * Turns asset files and the images inside models into GL textures, cached in one map under string
 * keys. Both Get paths look up the key, decode to four channels with stb_image, and hand the
 * pixels to Upload, which builds mipmaps and notes textures with transparency. When decoding
 * fails, the shared one-texel white texture is stored under the same key, so a bad image is
 * neither retried nor warned about again. A GL context must be current for this work, and at
 * destruction too.
 */
#include "backends/gl/gl_textures.h"

#include <stb_image.h>

#include "platform/assets.h"
#include "platform/log.h"

namespace ql::gl {

TextureCache::~TextureCache() {
  // The white texture can sit under several keys, one for each failed image, so it is skipped here
  // and deleted once afterwards.
  for (auto& [path, id] : textures_)
    if (id != white_) glDeleteTextures(1, &id);
  if (white_) glDeleteTextures(1, &white_);
}

void TextureCache::SetTrilinear(bool on) {
  if (on == trilinear_) return;
  trilinear_ = on;
  for (const auto& [key, id] : textures_) {
    // White has a single level and must keep its plain filter.
    if (id == white_) continue;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, on ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  }
}

GLuint TextureCache::white() {
  if (!white_) {
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The default minifying filter expects mipmaps, and with only level 0 the texture would count
    // as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  return white_;
}

GLuint TextureCache::Get(const std::string& assetPath, bool repeat) {
  // Wrapping belongs to the texture object, so one file asked for both ways becomes two textures,
  // "a.png" and "a.png#repeat".
  std::string key = assetPath + (repeat ? "#repeat" : "");
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  std::string file = assets::Root() + "/" + assetPath;
  int w = 0, h = 0, n = 0;
  // The flip flag is global to stb_image and persists, so each Get sets its own value before
  // decoding.
  stbi_set_flip_vertically_on_load(1);  // GL's rows run bottom-up
  unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!pixels) {
    Log::Warning(Str("image '", assetPath, "' could not be read (", stbi_failure_reason(), "); drawn plain"));
    return textures_[key] = white();
  }
  const GLuint id = Upload(pixels, w, h, repeat);
  stbi_image_free(pixels);
  return textures_[key] = id;
}

GLuint TextureCache::Get(const Model& model, int image) {
  if (image < 0 || static_cast<size_t>(image) >= model.images.size()) return white();
  const ModelImage& im = model.images[static_cast<size_t>(image)];
  std::string key = model.path + "#image" + std::to_string(image);
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(0);  // glTF images run top-down, as its texture coordinates do
  unsigned char* pixels = im.encoded.empty() ? nullptr
                                             : stbi_load_from_memory(im.encoded.data(), static_cast<int>(im.encoded.size()), &w, &h, &n, 4);
  if (!pixels) {
    Log::Warning(Str("model '", model.path, "': image ", image, " could not be decoded (",
                     im.encoded.empty() ? "no data" : stbi_failure_reason(), "); drawn plain"));
    return textures_[key] = white();
  }
  const GLuint id = Upload(pixels, w, h, im.repeat);
  stbi_image_free(pixels);
  return textures_[key] = id;
}

// Mipmapped (trilinear unless told otherwise): ground textures seen at a glancing angle stay
// calm instead of shimmering.
GLuint TextureCache::Upload(const unsigned char* rgba, int width, int height, bool repeat) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, trilinear_ ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // One texel with alpha below 255 is enough, so the scan stops at the first.
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < texels; ++i)
    if (rgba[i * 4 + 3] != 255) {
      clear_.insert(id);
      break;
    }
  return id;
}

GLuint NewColorTarget(int width, int height, GLint minFilter, GLint magFilter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Null pixels allocate storage with undefined contents, and only level 0 exists, so minFilter
  // must not be a mipmap filter.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace ql::gl
