// Text through FreeType and fontconfig: fonts resolved by family name, measured and drawn as
// centred single- or multi-line blocks, or turned into coverage masks that a drawing context
// can fill or cut out of its clip.
//
// Text is UTF-8 (bytes that are not valid UTF-8 count as Latin-1 characters); lines are
// separated by "\n" ("\r" is ignored). A block is as wide as its widest line and as high as
// its line count times the font's line height; each line is centred horizontally in the
// block. Glyphs are placed by their hinted advances, without kerning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/gfx/coverage_mask.h"
#include "platform/gfx/draw_context.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
struct _FcConfig;

namespace velmo::gfx {

struct TextSize {
  int32_t width = 0;   // pixels
  int32_t height = 0;  // pixels
};

// One open face at one pixel size. Move-only; a default-made Font owns nothing and measures
// every text as 0 x 0.
class Font {
 public:
  Font() = default;
  ~Font();
  Font(Font&& other) noexcept;
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool Valid() const { return face_ != nullptr; }
  // The em height in pixels (what a negative GDI font height asks for), 1 .. 4096.
  int32_t PixelHeight() const { return pixelHeight_; }
  bool SetPixelHeight(int32_t pixels);
  int32_t LineHeight() const;  // pixels from one baseline to the next
  int32_t Ascent() const;      // pixels from the top of a line to its baseline

 private:
  friend class FontLibrary;
  friend TextSize MeasureText(Font& font, std::string_view text);
  friend CoverageMask TextMask(Font& font, std::string_view text, int32_t left, int32_t top);
  FT_Face face_ = nullptr;
  int32_t pixelHeight_ = 0;
};

// Owns the FreeType library, a fontconfig configuration and the cache of family names
// already resolved to font files. Fonts opened here must not outlive it. Not thread-safe:
// one library per thread that draws text.
class FontLibrary {
 public:
  FontLibrary();  // check ok(); failure leaves a library whose Open always fails
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  bool ok() const { return library_ != nullptr; }
  const std::string& error() const { return error_; }

  // The face fontconfig offers for `family` (its best match, so "Arial" yields a
  // metric-compatible face where Arial itself is missing) at pixelHeight. A name holding ':'
  // is read as a fontconfig pattern ("Arial:bold", "Arial:style=Italic"). On failure the
  // Font is not Valid and *error (when given) names the family or file and the reason.
  Font Open(std::string_view family, int32_t pixelHeight, std::string* error = nullptr);
  // The font file fontconfig resolves `family` to (cached), or "" with *error set.
  std::string Resolve(std::string_view family, std::string* error = nullptr);

 private:
  struct Match {
    std::string file;
    int index = 0;
  };
  bool ResolveMatch(std::string_view family, Match& match, std::string* error);

  FT_Library library_ = nullptr;
  _FcConfig* config_ = nullptr;
  std::string error_;
  std::map<std::string, Match, std::less<>> resolved_;
};

// Size of the text block.
TextSize MeasureText(Font& font, std::string_view text);
// The block rendered with antialiased coverage, its top-left corner at (left, top); the mask
// extends a margin beyond the block for overhanging glyphs. Empty for empty text, and for
// blocks of more than 2^26 pixels.
CoverageMask TextMask(Font& font, std::string_view text, int32_t left, int32_t top);
// The block placed centred in `box` (by its measured size; halves truncated towards zero).
CoverageMask TextMaskCentred(Font& font, std::string_view text, const Rect& box);
// Draws the block centred in `box` in colour c: blended by coverage on 24- and 32-bit
// surfaces, the mask's inside pixels on 8-bit ones; respects the context's clip.
void DrawTextCentred(DrawContext& dc, Font& font, std::string_view text, const Rect& box, Color c);

}  // namespace velmo::gfx
