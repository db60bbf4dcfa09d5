#pragma once
// TrueType text: glyphs baked per font and pixel size into an atlas texture, and the layout of a
// text inside a rectangle (wrapping at word breaks, nine alignments).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "backends/gl/gl_api.h"
#include "platform/ui.h"

namespace ql::gl {

struct GlyphQuad {
  glm::vec2 min, max;      // screen pixels, y up
  glm::vec2 uvMin, uvMax;
};

class FontFace {
 public:
  ~FontFace();
  bool Bake(const std::vector<unsigned char>& ttf, int pixelHeight);
  GLuint texture() const { return texture_; }
  int pixelHeight() const { return pixelHeight_; }
  float ascent() const { return ascent_; }
  float lineHeight() const { return lineHeight_; }
  float Advance(char32_t c) const;
  // The quad of one glyph whose pen stands at `pen` on the baseline; false for blanks.
  bool Quad(char32_t c, glm::vec2 pen, GlyphQuad& out) const;

 private:
  struct Glyph {
    float x0, y0, x1, y1;  // atlas pixels
    float xoff, yoff, xoff2, yoff2, advance;
  };
  const Glyph* Find(char32_t c) const;
  std::map<char32_t, Glyph> glyphs_;
  GLuint texture_ = 0;
  int atlasSize_ = 0;
  int pixelHeight_ = 0;
  float ascent_ = 0, lineHeight_ = 0;
};

class FontLibrary {
 public:
  // The face of a font file (an asset path; empty = the default font) at a pixel size, baked
  // on first use. Null only when neither the font nor the default can be read.
  const FontFace* Get(const std::string& assetPath, int pixelHeight);
  static constexpr const char* kDefaultFont = "fonts/DejaVuSans.ttf";
  // Between frames: every resize of the window bakes new sizes, so the old ones are let go
  // once there are many.
  void Trim(size_t maxFaces = 64) {
    if (faces_.size() > maxFaces) faces_.clear();
  }

 private:
  std::map<std::string, std::vector<unsigned char>> files_;
  std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> faces_;
};

std::u32string DecodeUtf8(std::string_view text);

// Glyph quads of `text` laid out in `rect` (screen pixels, y up) with the given alignment.
// Lines wrap at spaces when they would pass the rectangle's width.
std::vector<GlyphQuad> LayoutText(const FontFace& face, std::string_view text, const UiRect& rect, TextAnchor alignment);

}  // namespace ql::gl
