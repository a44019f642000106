// FreeType faces resolved through fontconfig, and the block layout of centred text. Glyphs
// are rendered one at a time into the block's mask; overlapping glyphs keep the larger
// coverage.
#include "platform/gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace velmo::gfx {
namespace {

// Turns a font name and UTF-8 text into a coverage mask that a drawing context can blend.
// FontLibrary resolves the name to a file and face index, remembers the answer and opens a
// FreeType face, which the Font then owns; a Font must be gone before its library, since closing
// FreeType also frees its faces. TextMask measures the text first and then renders it, and both
// passes use the same line splitting, decoding and skipping, so the widths agree. Loading a glyph
// overwrites the face's single glyph slot, so each glyph is used up before the next is loaded.
constexpr int32_t kMaxPixelHeight = 4096;

// Next code point of UTF-8 text; a byte that does not start a valid sequence stands for
// itself (Latin-1).
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  int extra = 0;
  uint32_t cp = b0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would exceed U+10FFFF, so
  // those bytes stand for themselves, as do stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  }
  for (int k = 1; k <= extra; ++k) {
    // A cut-off or broken sequence yields only its lead byte, and the bytes after it are decoded
    // afresh: C3 41 gives U+00C3, then U+0041.
    if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
      extra = 0;
      cp = b0;
      break;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Moves on by at least one byte, which is what ends the callers' loops; i must be inside the
  // text on entry.
  i += extra + 1;
  return cp;
}

// The lines of a text, without their "\n" (and any "\r").
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Runs one past the last character so that the end of the text closes a line too. "a\n"
  // therefore gives "a" and an empty line, which counts towards the height.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string_view line = text.substr(start, i - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      start = i + 1;
    }
  }
  return lines;
}

int32_t LineWidth(FT_Face face, std::string_view line) {
  int64_t width = 0;  // 26.6 pixels
  for (size_t i = 0; i < line.size();) {
    const uint32_t cp = NextCodePoint(line, i);
    if (cp == '\r') continue;
    // A glyph that fails to load adds no width; TextMask skips it in the same way.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) continue;
    width += face->glyph->advance.x;
  }
  // Rounds up to whole pixels: 650 units, a little over 10 pixels, become 11.
  return SaturateToInt((width + 63) >> 6);
}

}  // namespace

Font::~Font() {
  if (face_ != nullptr) FT_Done_Face(face_);
}

Font::Font(Font&& other) noexcept {
  *this = std::move(other);
}

Font& Font::operator=(Font&& other) noexcept {
  // Without this test a self-move would free the face and then keep using it.
  if (this != &other) {
    if (face_ != nullptr) FT_Done_Face(face_);
    face_ = other.face_;
    pixelHeight_ = other.pixelHeight_;
    // The source gives up the face, so only one Font ever frees it.
    other.face_ = nullptr;
    other.pixelHeight_ = 0;
  }
  return *this;
}

bool Font::SetPixelHeight(int32_t pixels) {
  if (face_ == nullptr) return false;
  // Zero and negative heights become 1 pixel.
  pixels = std::clamp(pixels, 1, kMaxPixelHeight);
  // A width of 0 tells FreeType to use the height for both. The stored height changes only on
  // success.
  if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  pixelHeight_ = pixels;
  return true;
}

int32_t Font::LineHeight() const {
  if (face_ == nullptr) return 0;
  // Rounds up, while Ascent rounds to nearest: 980 units (15.3 pixels) give a line height of 16
  // but an ascent of 15.
  return static_cast<int32_t>((face_->size->metrics.height + 63) >> 6);
}

int32_t Font::Ascent() const {
  if (face_ == nullptr) return 0;
  return static_cast<int32_t>((face_->size->metrics.ascender + 32) >> 6);
}

FontLibrary::FontLibrary() {
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    error_ = "FreeType: the font library could not be initialised";
    return;
  }
  config_ = FcInitLoadConfigAndFonts();
  // The FreeType library stays usable here; it is ResolveMatch that then refuses names it has not
  // resolved.
  if (config_ == nullptr) error_ = "fontconfig: no configuration could be loaded";
}

FontLibrary::~FontLibrary() {
  if (config_ != nullptr) FcConfigDestroy(config_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

bool FontLibrary::ResolveMatch(std::string_view family, Match& match, std::string* error) {
  // Only successful matches are stored, so a name that failed is looked up again on the next call.
  if (auto it = resolved_.find(family); it != resolved_.end()) {
    match = it->second;
    return true;
  }
  const std::string name(family);
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "font \"" + name + "\": " + why;
    return false;
  };
  if (config_ == nullptr) return fail("fontconfig is not available");
  // "Family:style=Bold" and the like are fontconfig patterns; anything else is a family.
  FcPattern* pattern = name.find(':') != std::string::npos
                           ? FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()))
                           : FcPatternCreate();
  if (pattern == nullptr) return fail("not a valid font pattern");
  if (name.find(':') == std::string::npos)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // fontconfig requires both substitutions before FcFontMatch; they apply the configured aliases
  // and fill in default values.
  FcConfigSubstitute(config_, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // fontconfig returns the closest font it has, so an unknown family usually yields a substitute
  // and not an error.
  FcPattern* found = FcFontMatch(config_, pattern, &result);
  FcPatternDestroy(pattern);
  if (found == nullptr) return fail("fontconfig found no matching font");
  FcChar8* file = nullptr;
  int index = 0;
  const bool haveFile = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
  // The index selects a face within a collection file; without one the first face is used.
  if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  // The file name belongs to the found pattern, so it must be copied before the pattern is
  // destroyed.
  if (haveFile) match = Match{reinterpret_cast<const char*>(file), index};
  FcPatternDestroy(found);
  if (!haveFile) return fail("the matching font names no file");
  resolved_.emplace(name, match);
  return true;
}

std::string FontLibrary::Resolve(std::string_view family, std::string* error) {
  Match match;
  if (!ResolveMatch(family, match, error)) return {};
  return match.file;
}

Font FontLibrary::Open(std::string_view family, int32_t pixelHeight, std::string* error) {
  Font font;
  if (library_ == nullptr) {
    if (error != nullptr) *error = error_;
    return font;
  }
  Match match;
  if (!ResolveMatch(family, match, error)) return font;
  FT_Face face = nullptr;
  if (FT_New_Face(library_, match.file.c_str(), match.index, &face) != 0) {
    if (error != nullptr) *error = match.file + ": FreeType cannot open the font file";
    return font;
  }
  // From here on the Font owns the face, so the failure return below also releases it.
  font.face_ = face;
  if (!font.SetPixelHeight(pixelHeight)) {
    if (error != nullptr) *error = match.file + ": the font cannot be scaled";
    return Font{};
  }
  return font;
}

TextSize MeasureText(Font& font, std::string_view text) {
  if (!font.Valid() || text.empty()) return {};
  TextSize size;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (std::string_view line : lines)
    size.width = std::max(size.width, LineWidth(font.face_, line));
  size.height = SaturateToInt(static_cast<int64_t>(lines.size()) * font.LineHeight());
  return size;
}

CoverageMask TextMask(Font& font, std::string_view text, int32_t left, int32_t top) {
  CoverageMask mask;
  const TextSize size = MeasureText(font, text);
  if (size.width <= 0 || size.height <= 0) return mask;
  // A block beyond 2^26 pixels (far larger than any screen text) is not rendered.
  const int64_t margin64 = font.PixelHeight() / 5 + 2;
  // Computed in 64 bits before anything is narrowed; past this test the mask's sides and pixel
  // count fit the 32-bit sums below.
  if ((size.width + 2 * margin64) * (size.height + 2 * margin64) > (int64_t{1} << 26)) return mask;
  // Glyphs may reach a little beyond their advances (italic overhangs, side bearings):
  // leave a margin of a fifth of the height around the block.
  const int32_t margin = font.PixelHeight() / 5 + 2;
  // Moving the mask out by the margin leaves the text itself at left and top. At a height of 20
  // the margin is 6, so left = 100 puts the mask at 94 and the widest line's pen at mask column 6.
  mask.left = SaturateToInt(int64_t{left} - margin);
  mask.top = SaturateToInt(int64_t{top} - margin);
  mask.width = size.width + 2 * margin;
  mask.height = size.height + 2 * margin;
  mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0);
  FT_Face face = font.face_;
  const std::vector<std::string_view> lines = SplitLines(text);
  const int32_t lineHeight = font.LineHeight();
  for (size_t k = 0; k < lines.size(); ++k) {
    const int32_t width = LineWidth(face, lines[k]);
    // Centres each line within the widest one: a 60-pixel line in a 100-pixel block with margin 6
    // starts at 20 + 6 = 26, or 1664 units.
    int64_t penX = int64_t{(size.width - width) / 2 + margin} * 64;  // 26.6, mask columns
    const int32_t baseline = margin + static_cast<int32_t>(k) * lineHeight + font.Ascent();
    for (size_t i = 0; i < lines[k].size();) {
      const uint32_t cp = NextCodePoint(lines[k], i);
      if (cp == '\r') continue;
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      // The pen is rounded to the nearest pixel only for placing the bitmap; penX keeps its
      // fraction, so rounding errors do not add up along the line.
      const int32_t gx = static_cast<int32_t>((penX + 32) >> 6) + slot->bitmap_left;
      // bitmap_top counts upwards from the baseline, while mask rows count downwards.
      const int32_t gy = baseline - slot->bitmap_top;
      for (uint32_t r = 0; r < bm.rows; ++r) {
        const int32_t my = gy + static_cast<int32_t>(r);
        // Glyph parts that reach beyond even the margin are dropped, here by row and below by
        // column.
        if (my < 0 || my >= mask.height) continue;
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        uint8_t* dst = mask.coverage.data() + static_cast<size_t>(my) * mask.width;
        for (uint32_t c = 0; c < bm.width; ++c) {
          const int32_t mx = gx + static_cast<int32_t>(c);
          if (mx < 0 || mx >= mask.width) continue;
          uint8_t v = src[c];
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
          dst[mx] = std::max(dst[mx], v);
        }
      }
      penX += slot->advance.x;
    }
  }
  return mask;
}

CoverageMask TextMaskCentred(Font& font, std::string_view text, const Rect& box) {
  const TextSize size = MeasureText(font, text);
  // Text wider than the box gives a negative offset and overhangs both sides about equally. A box
  // at 10 of width 100 puts a 60-pixel block at 30; TextMask then adds its margin outside that.
  const int64_t left = box.left + (box.Width() - size.width) / 2;
  const int64_t top = box.top + (box.Height() - size.height) / 2;
  return TextMask(font, text, SaturateToInt(left), SaturateToInt(top));
}

void DrawTextCentred(DrawContext& dc, Font& font, std::string_view text, const Rect& box, Color c) {
  // Text that cannot be measured or is too large gives an empty mask, for which BlendMask draws
  // nothing.
  dc.BlendMask(TextMaskCentred(font, text, box), c);
}

}  // namespace velmo::gfx
