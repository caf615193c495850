/*
 * Translates launcher key and value pairs into SheetFeatures fields. takeFeatureKey() is called
 * once per pair and the fields add up across calls, so keys can be combined in any order. Numbers
 * go through optionNumber() with the largest value each key accepts, and rules a plain maximum
 * cannot express are checked here.
 */
#include "pages/feature_sheet_options.h"

#include <stdexcept>

#include "zod50/option_number.h"

namespace emu::zod {
namespace {

unsigned long numberOf(const std::string& key, const std::string& value, int base,
                       unsigned long max) {
    return optionNumber(key, value, base, max);
}

void colourOf(const std::string& key, const std::string& value, uint8_t rgb[3]) {
    // Exactly six characters, so a short form such as FFF is refused. C81E1E gives 200, 30, 30.
    if (value.size() != 6) throw std::invalid_argument("option " + key + ": RRGGBB expected");
    const unsigned long v = numberOf(key, value, 16, 0xFFFFFF);
    rgb[0] = uint8_t(v >> 16), rgb[1] = uint8_t(v >> 8), rgb[2] = uint8_t(v);
}

// SHEET:TYPE[/SHEET:TYPE...]
void patchesOf(const std::string& key, const std::string& value, std::map<unsigned, int>* patches) {
    size_t start = 0;
    // "3:1/7:5" puts type 1 on sheet 3 and type 5 on sheet 7. A trailing slash ends the loop
    // quietly, but an empty item between two slashes has no colon and throws. If a sheet is named
    // twice, the later type stays.
    while (start < value.size()) {
        size_t end = value.find('/', start);
        if (end == std::string::npos) end = value.size();
        const std::string item = value.substr(start, end - start);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("option " + key + ": SHEET:TYPE expected");
        const unsigned sheet = unsigned(numberOf(key, item.substr(0, colon), 10, 100000));
        const int type = int(numberOf(key, item.substr(colon + 1), 10, 6));
        if (sheet == 0 || type == 0) throw std::invalid_argument("option " + key + ": sheets from 1, types 1 to 6");
        (*patches)[sheet] = type;
        start = end + 1;
    }
}

}  // namespace

bool takeFeatureKey(const std::string& key, const std::string& value, SheetFeatures* f) {
    if (key == "speckles") {
        f->speckles = unsigned(numberOf(key, value, 10, 2000));
    } else if (key == "form") {
        f->form = true;
        colourOf(key, value, f->formColour);
    } else if (key == "background") {
        // A separate flag, so that a background of any colour, white included, counts as content.
        f->tinted = true;
        colourOf(key, value, f->backgroundColour);
    } else if (key == "noise") {
        f->noise = unsigned(numberOf(key, value, 10, 60));
    } else if (key == "punch_holes") {
        f->punchHoles = unsigned(numberOf(key, value, 10, 3));
        // The maximum of 3 still lets 1 through, and holesOf() has no layout for a single hole.
        if (f->punchHoles == 1) throw std::invalid_argument("option punch_holes: 0, 2 or 3");
    } else if (key == "patch") {
        patchesOf(key, value, &f->patches);
    } else {
        // Nothing in `f` has been touched, so the caller can offer the key elsewhere.
        return false;
    }
    return true;
}

std::string featureKeysHelp() {
    return "  feature sheets (on the front sides, rears blank; keys combine):\n"
           "  speckles=N               text sheet with N black specks a square inch\n"
           "  form=RRGGBB              form ruled in this colour with light fills, written across in dark ink\n"
           "  background=RRGGBB        text sheet on paper of this colour ...\n"
           "  noise=N                  ... with noise of up to N levels (0..60)\n"
           "  punch_holes=2|3          holes along the left edge, showing the backing (inquiry.103)\n"
           "  patch=S:T[/S:T...]       sheet S is a separator carrying patch type T (1..6: Patch 1, 2, 3,\n"
           "                           4, T, 6); the other sheets stay as they are\n";
}

}  // namespace emu::zod
