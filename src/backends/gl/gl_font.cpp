/*
 * Turns UTF-8 text into textured glyph quads. FontLibrary reads a font's bytes once per path and
 * has a FontFace bake them at each requested pixel size, which leaves one atlas texture plus a
 * table of glyph boxes and advances. LayoutText then decodes the string, breaks it into lines and
 * walks a pen along each baseline, asking the face for quads. Wrapping, alignment and drawing all
 * measure with the same Advance, so they agree on where a line ends. Baking and destroying a face
 * both need the GL context current.
 */
#include "backends/gl/gl_font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "platform/assets.h"
#include "platform/log.h"

namespace ql::gl {

namespace {

// Latin text, the usual punctuation and the euro sign: everything the game's texts use.
constexpr std::pair<int, int> kRanges[] = {{32, 95}, {160, 96}, {0x2010, 0x18}, {0x20AC, 1}};

}  // namespace

FontFace::~FontFace() {
  if (texture_) glDeleteTextures(1, &texture_);
}

// The texture is created only after everything that can return false, so a failed bake leaves no
// GL object behind. The font bytes are needed only during the call.
bool FontFace::Bake(const std::vector<unsigned char>& ttf, int pixelHeight) {
  pixelHeight_ = pixelHeight;
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelHeight));
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  ascent_ = static_cast<float>(asc) * scale;
  // `desc` is negative below the baseline, so subtracting it adds. The scale makes ascent minus
  // descent equal `pixelHeight`: at 32 px with no gap, lines stand 32 apart.
  lineHeight_ = static_cast<float>(asc - desc + gap) * scale;

  int glyphCount = 0;
  // The ranges add up to 216 glyphs. At 32 px the first guess must reach 32 * 14.7 * 1.1, about
  // 517, so 512 is too small and packing starts at 1024.
  for (auto [first, count] : kRanges) glyphCount += count;
  // Room for every glyph at this size, grown until the packer fits them all.
  for (atlasSize_ = 256; atlasSize_ < pixelHeight * std::sqrt(static_cast<float>(glyphCount)) * 1.1f;) atlasSize_ *= 2;
  std::vector<unsigned char> pixels;
  std::vector<std::vector<stbtt_packedchar>> packed;
  for (;; atlasSize_ *= 2) {
    if (atlasSize_ > 8192) return false;
    pixels.assign(static_cast<size_t>(atlasSize_) * atlasSize_, 0);
    stbtt_pack_context pc;
    // One pixel of padding keeps linear filtering from drawing the edge of a neighbouring glyph.
    if (!stbtt_PackBegin(&pc, pixels.data(), atlasSize_, atlasSize_, 0, 1, nullptr)) return false;
    std::vector<stbtt_pack_range> ranges;
    packed.assign(std::size(kRanges), {});
    for (size_t i = 0; i < std::size(kRanges); ++i) {
      packed[i].resize(static_cast<size_t>(kRanges[i].second));
      stbtt_pack_range r{};
      r.font_size = static_cast<float>(pixelHeight);
      r.first_unicode_codepoint_in_range = kRanges[i].first;
      r.num_chars = kRanges[i].second;
      r.chardata_for_range = packed[i].data();
      ranges.push_back(r);
    }
    // Fails when any glyph found no room; the next round starts over with a cleared bitmap of
    // twice the side.
    const bool ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&pc);
    if (ok) break;
  }
  for (size_t i = 0; i < std::size(kRanges); ++i)
    for (int k = 0; k < kRanges[i].second; ++k) {
      const stbtt_packedchar& p = packed[i][static_cast<size_t>(k)];
      glyphs_[static_cast<char32_t>(kRanges[i].first + k)] = {static_cast<float>(p.x0), static_cast<float>(p.y0), static_cast<float>(p.x1),
                                                               static_cast<float>(p.y1), p.xoff, p.yoff, p.xoff2, p.yoff2, p.xadvance};
    }

  // The coverage is the alpha of white ink, so text goes through the same shader as images.
  // Stored as RGBA rather than swizzled from one channel: WebGL 2 has no texture swizzle.
  std::vector<unsigned char> ink(pixels.size() * 4, 255);
  for (size_t i = 0; i < pixels.size(); ++i) ink[i * 4 + 3] = pixels[i];
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlasSize_, atlasSize_, 0, GL_RGBA, GL_UNSIGNED_BYTE, ink.data());
  // The default minifying filter expects mipmaps, and with none uploaded the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Characters outside the baked ranges show as '?', which the first range holds, so null comes only
// from a face without glyphs.
const FontFace::Glyph* FontFace::Find(char32_t c) const {
  auto it = glyphs_.find(c);
  if (it == glyphs_.end()) it = glyphs_.find(U'?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

float FontFace::Advance(char32_t c) const {
  const Glyph* g = Find(c);
  return g ? g->advance : 0.0f;
}

bool FontFace::Quad(char32_t c, glm::vec2 pen, GlyphQuad& out) const {
  const Glyph* g = Find(c);
  if (!g || g->x1 <= g->x0) return false;
  const float inv = 1.0f / static_cast<float>(atlasSize_);
  // Glyph offsets run y-down from the baseline; the screen runs y-up.
  out.min = {pen.x + g->xoff, pen.y - g->yoff2};
  // With yoff -12 and yoff2 3, a pen at y 100 gives a quad from 97 to 112.
  out.max = {pen.x + g->xoff2, pen.y - g->yoff};
  // Atlas rows run downwards, so the quad's lower edge takes the larger row, y1.
  out.uvMin = {g->x0 * inv, g->y1 * inv};
  out.uvMax = {g->x1 * inv, g->y0 * inv};
  return true;
}

const FontFace* FontLibrary::Get(const std::string& assetPath, int pixelHeight) {
  const std::string path = assetPath.empty() ? kDefaultFont : assetPath;
  // Clamped before the key is made, so sizes 2 and 4 share one face.
  pixelHeight = std::clamp(pixelHeight, 4, 256);
  auto key = std::make_pair(path, pixelHeight);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
  auto file = files_.find(path);
  if (file == files_.end()) {
    // The game's own fonts come with the engine, so scene data kept elsewhere still finds them.
    std::vector<unsigned char> bytes;
    for (const std::string& root : {assets::Root(), assets::DefaultRoot()}) {
      std::ifstream in(root + "/" + path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!bytes.empty()) break;
    }
    if (bytes.empty()) Log::Warning(Str("font '", path, "' could not be read; texts that use it fall back to the default font"));
    // Unreadable files are stored too, as empty bytes, so the disk is tried and the warning logged
    // once per path.
    file = files_.emplace(path, std::move(bytes)).first;
  }
  auto face = std::make_unique<FontFace>();
  if (file->second.empty() || !face->Bake(file->second, pixelHeight)) {
    if (path != kDefaultFont) return faces_[key] = nullptr, Get(kDefaultFont, pixelHeight);
    faces_[key] = nullptr;
    return nullptr;
  }
  return (faces_[key] = std::move(face)).get();
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A stray continuation byte or a sequence cut off by the end costs one '?' and one byte: a
    // euro sign missing its last byte gives two.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(U'?');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload. For E2 82 AC, `extra` is 2 and the mask 0x0F: 2,
    // then 0x82, then 0x20AC.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

namespace {

float Width(const FontFace& face, std::u32string_view line) {
  float w = 0;
  for (char32_t c : line) w += face.Advance(c);
  return w;
}

// Breaks at newlines, and at the last space that keeps a line inside `maxWidth`.
std::vector<std::u32string> WrapLines(const FontFace& face, const std::u32string& text, float maxWidth) {
  std::vector<std::u32string> lines;
  std::u32string current;
  float width = 0;
  size_t lastSpace = std::u32string::npos;
  for (char32_t c : text) {
    if (c == U'\n') {
      lines.push_back(current);
      current.clear();
      width = 0;
      lastSpace = std::u32string::npos;
      continue;
    }
    current.push_back(c);
    width += face.Advance(c);
    if (c == U' ') lastSpace = current.size() - 1;
    // Spaces may overhang; only a visible character forces a break. With 10 px advances and a
    // width of 45, "ab cd" breaks at 'd' into "ab" and "cd", dropping the space. A word with no
    // space before it stays whole and runs past the edge.
    if (width > maxWidth && lastSpace != std::u32string::npos && c != U' ') {
      lines.push_back(current.substr(0, lastSpace));
      current = current.substr(lastSpace + 1);
      width = Width(face, current);
      lastSpace = std::u32string::npos;
    }
  }
  // Empty text still gives one empty line.
  lines.push_back(current);
  return lines;
}

}  // namespace

std::vector<GlyphQuad> LayoutText(const FontFace& face, std::string_view text, const UiRect& rect, TextAnchor alignment) {
  std::vector<GlyphQuad> quads;
  // Half a pixel of slack keeps rounding from wrapping text that just fits.
  const auto lines = WrapLines(face, DecodeUtf8(text), rect.size().x + 0.5f);
  // Relies on the anchors being numbered row by row from the top left: 5 is column 2, row 1, so
  // right-aligned and vertically centred.
  const int column = static_cast<int>(alignment) % 3;
  const int row = static_cast<int>(alignment) / 3;
  const float block = face.lineHeight() * static_cast<float>(lines.size());
  float top = rect.max.y;
  // A 40 px block in a 100 px rectangle starts 30 lower; one taller than the rectangle overhangs
  // equally above and below.
  if (row == 1) top -= (rect.size().y - block) * 0.5f;
  if (row == 2) top -= rect.size().y - block;
  for (size_t i = 0; i < lines.size(); ++i) {
    const float w = Width(face, lines[i]);
    float x = rect.min.x;
    if (column == 1) x += (rect.size().x - w) * 0.5f;
    if (column == 2) x += rect.size().x - w;
    glm::vec2 pen{std::round(x), std::round(top - face.ascent() - face.lineHeight() * static_cast<float>(i))};
    for (char32_t c : lines[i]) {
      GlyphQuad q;
      if (face.Quad(c, pen, q)) quads.push_back(q);
      // Blanks yield no quad but still move the pen.
      pen.x += face.Advance(c);
    }
  }
  return quads;
}

}  // namespace ql::gl
