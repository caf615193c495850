/*
 * Parses the launcher keys for special sheets into a ProcessingSheets, then builds the chain of
 * page sources it describes. Each stage takes ownership of the source before it or replaces it, so
 * the order in withProcessingSheets decides what the result shows.
 */
#include "pages/processing_sheets.h"

#include <stdexcept>

#include "pages/graded_sheet.h"
#include "pages/ruled_sheet.h"
#include "pages/screened_sheet.h"
#include "zod50/option_number.h"

namespace emu::zod {

bool takeProcessingSheetKey(const std::string& key, const std::string& value, ProcessingSheets* s) {
    if (key == "screen") {
        s->screenLpi = unsigned(optionNumber(key, value, 10, 300));
        // Zero stands for no screen in the struct, so screen=0 is refused here too.
        if (s->screenLpi < 10) throw std::invalid_argument("option screen: 10 to 300 lines per inch");
    } else if (key == "rules") {
        // A short form such as FFF would otherwise be read as the number 0x000FFF, a different
        // colour.
        if (value.size() != 6) throw std::invalid_argument("option rules: RRGGBB expected");
        const unsigned long v = optionNumber(key, value, 16, 0xFFFFFF);
        s->ruled = true;
        s->ruleColour[0] = uint8_t(v >> 16), s->ruleColour[1] = uint8_t(v >> 8), s->ruleColour[2] = uint8_t(v);
    } else if (key == "graded") {
        // Level 0 is a valid choice, which is why -1 marks the absence of grading.
        s->gradedTo = int(optionNumber(key, value, 10, 255));
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<PageSource> withProcessingSheets(const ProcessingSheets& s, std::unique_ptr<PageSource> pages,
                                                 uint32_t paperColour) {
    // The screen takes only the size of the pages and discards them, so it must come first; placed
    // later it would drop the grading and the rules.
    if (s.screenLpi)
        pages = std::make_unique<ScreenedSheet>(pages->sheetWidth(), pages->sheetLength(), s.screenLpi, paperColour);
    if (s.gradedTo >= 0) pages = std::make_unique<GradedSheet>(std::move(pages), uint8_t(s.gradedTo));
    if (s.ruled) pages = std::make_unique<RuledSheet>(std::move(pages), s.ruleColour);
    return pages;
}

// The ranges in this text repeat the limits in takeProcessingSheetKey and have to change with
// them.
std::string processingSheetKeysHelp() {
    return "  screen=LPI               a printed halftone of this ruling (10..300 lines per inch) instead of\n"
           "                           the page: round dots covering half of the area, half an inch in\n"
           "  rules=RRGGBB             rules in this colour through the page's writing: one through every\n"
           "                           line of text, two upright ones through the text block\n"
           "  graded=LEVEL             the paper darkens from the left edge to LEVEL (0..255) at the right,\n"
           "                           with a solid red and a solid dark grey block in the lower half\n";
}

}  // namespace emu::zod
