/*
 * Hands out the loaded sheets one at a time, first loaded first, and rewrites the report with the
 * new counts after each change.
 */
#include "feeder.h"

#include <fstream>

namespace emu::mfp {

Feeder::Feeder(const FeederSetup& setup)
    : jamOnPick_(setup.jamOnPickSheet), coverOpen_(setup.coverOpen), reportPath_(setup.reportPath) {
    for (unsigned n = 1; n <= setup.sheets; ++n) {
        // Sheets past the end of the length list get the common length: of three sheets with two
        // listed lengths, sheet 3.
        const uint32_t length = n <= setup.sheetLengths.size() ? setup.sheetLengths[n - 1] : setup.sheetLength;
        tray_.push_back(Sheet{n, length, n == setup.multifeedSheet, n == setup.jamInSheet});
    }
    report();
}

Feeder::Pick Feeder::pick(Sheet& sheet) {
    if (coverOpen_) return Pick::CoverOpen;
    if (tray_.empty()) return Pick::Empty;
    const Sheet first = tray_.front();
    tray_.pop_front();
    ++picked_;
    report();
    // The jammed sheet has already left the tray and been counted, and the caller's sheet stays
    // unwritten.
    if (first.number == jamOnPick_) return Pick::Jammed;
    sheet = first;
    return Pick::Picked;
}

void Feeder::withdraw() {
    ++withdrawals_;
    report();
}

void Feeder::report() const {
    if (reportPath_.empty()) return;
    std::ofstream out(reportPath_, std::ios::trunc);
    out << "sheets_in_tray " << tray_.size() << "\nsheets_picked " << picked_ << "\nwithdrawals " << withdrawals_
        << "\n";
}

}  // namespace emu::mfp
