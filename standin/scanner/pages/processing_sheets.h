// The launcher keys of the sheets that show the backend's own filters and
// the library's line removal: a printed halftone (`screen=LPI`) and rules
// drawn through the writing of the generated page (`rules=RRGGBB`), and a
// paper that darkens across the sheet, with solid blocks (`graded=LEVEL`).
#ifndef KS_SIM_PROCESSING_SHEETS_H
#define KS_SIM_PROCESSING_SHEETS_H

#include <cstdint>
#include <memory>
#include <string>

#include "pages/page_source.h"

namespace emu::zod {

struct ProcessingSheets {
    unsigned screenLpi = 0;       // a halftone screen of this ruling instead of the page; 0 none
    bool ruled = false;           // rules through the page's writing ...
    uint8_t ruleColour[3] = {};   // ... in this colour
    int gradedTo = -1;            // the paper darkens across the sheet to this level; -1 not
};

// Takes `key` into `sheets` when it is one of these keys; false when it is
// not. Throws std::invalid_argument on a bad value.
bool takeProcessingSheetKey(const std::string& key, const std::string& value, ProcessingSheets* sheets);
// The pages with these sheets applied: `pages` itself when none is asked for.
std::unique_ptr<PageSource> withProcessingSheets(const ProcessingSheets& sheets, std::unique_ptr<PageSource> pages,
                                                 uint32_t paperColour);
// Their lines for --help.
std::string processingSheetKeysHelp();

}  // namespace emu::zod

#endif
