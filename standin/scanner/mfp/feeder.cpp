#include "feeder.h"

namespace emu::mfp {

Feeder::Feeder(const FeederSetup& setup) : jamOnPick_(setup.jamOnPickSheet), coverOpen_(setup.coverOpen) {
    for (unsigned n = 1; n <= setup.sheets; ++n)
        tray_.push_back(Sheet{n, setup.sheetLength, n == setup.multifeedSheet, n == setup.jamInSheet});
}

Feeder::Pick Feeder::pick(Sheet& sheet) {
    if (coverOpen_) return Pick::CoverOpen;
    if (tray_.empty()) return Pick::Empty;
    const Sheet first = tray_.front();
    tray_.pop_front();
    if (first.number == jamOnPick_) return Pick::Jammed;
    sheet = first;
    return Pick::Picked;
}

unsigned Feeder::withdrawAll() {
    const unsigned n = static_cast<unsigned>(tray_.size());
    tray_.clear();
    withdrawn_ += n;
    return n;
}

}  // namespace emu::mfp
