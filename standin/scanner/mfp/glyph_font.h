// A 5 x 7 dot font with the characters the test pages print: digits and
// the letters of "SHEET", "FRONT" and "BACK".
#ifndef KS_EMU_MFP_GLYPH_FONT_H
#define KS_EMU_MFP_GLYPH_FONT_H

namespace emu::mfp {

constexpr unsigned kGlyphColumns = 5;
constexpr unsigned kGlyphRows = 7;

// True where the character has a dot; characters the font lacks are blank.
bool glyphDot(char c, unsigned column, unsigned row);

}  // namespace emu::mfp

#endif
