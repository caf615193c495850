/*
 * Carries a scan from window to counters. The host sets a window, reserves the unit (which picks a
 * sheet for a feeder window), starts a scan, reads the image in chunks and releases the unit,
 * which counts the page and clears the path. Each step relies on state left by the one before, and
 * steps out of order are recorded as violations. Window, gamma and tuning outlast a release, so
 * the next reservation can reuse them.
 */
#include "scan_unit.h"

#include <algorithm>

#include "device_information.h"
#include "le_bytes.h"
#include "vazu_codes.h"

namespace emu::mfp {

ScanUnit::ScanUnit(const FeederSetup& setup, NvramStore& nvram, ViolationLog& violations)
    : feeder_(setup),
      nvram_(nvram),
      violations_(violations),
      flatbedCoverOpen_(setup.flatbedCoverOpen),
      flatbedPageLines_(setup.flatbedPageLines),
      sheetWidth_(setup.sheetWidth) {}

uint32_t ScanUnit::setWindow(const uint8_t* data, const TagStream& info) {
    const ScanWindow w = parseWindow(data);
    if (!w.reservedZero) violations_.record("scan window bytes 32 to 63 are not 0");
    const std::string problem = checkWindow(w, info);
    if (!problem.empty()) {
        violations_.record("scan window refused: " + problem);
        return status::ParameterError;
    }
    // Stored only after the check, so a refused window leaves the earlier one in force.
    window_ = w;
    return status::Success;
}

void ScanUnit::setTuning(const uint8_t* data) {
    for (size_t i = 0; i < tuning_.size(); ++i) tuning_[i] = getLe16(data + 2 * i);
}

// Refusing to reserve without a window is what lets scan(), linesPerSide() and countPage()
// dereference window_ unchecked.
uint32_t ScanUnit::reserve() {
    if (!window_) {
        violations_.record("unit reserved before any scan window");
        return status::ParameterError;
    }
    if (reserved_) violations_.record("unit reserved twice");
    if (!window_->isFeeder()) {
        if (flatbedCoverOpen_) return status::FlatbedCoverOpen;
    } else if (!sheet_) {
        // Picks only when the path is empty, so a second reservation keeps the sheet already
        // there. Every failure returns before reserved_ is set.
        Sheet sheet;
        switch (feeder_.pick(sheet)) {
            case Feeder::Pick::CoverOpen: return status::AdfCoverOpen;
            case Feeder::Pick::Empty: return status::NoPaper;
            case Feeder::Pick::Jammed:
                nvram_.addToCounter(nvtag::JamCount, 1);
                return status::PaperJam;
            case Feeder::Pick::Picked: sheet_ = sheet; break;
        }
    }
    reserved_ = true;
    scanned_ = false;
    return status::Success;
}

// Sheet lengths are in 1/300 inch and window values in lines. A sheet of 3300 at 600 dpi has 6600
// lines; with yStart 600, 6000 remain, and a window of 7000 lines ends after those 6000.
uint64_t ScanUnit::linesPerSide() const {
    if (!sheet_)
        return flatbedPageLines_ != 0 ? std::min<uint64_t>(window_->length, flatbedPageLines_) : window_->length;
    // A sheet shorter than the window ends the page early.
    const uint64_t sheetLines = uint64_t{sheet_->length} * window_->yRes / 300;
    const uint64_t below = sheetLines > window_->yStart ? sheetLines - window_->yStart : 0;
    return std::min<uint64_t>(window_->length, below);
}

uint32_t ScanUnit::scan(uint32_t scanClass) {
    lastScanClass_ = scanClass;
    if (!reserved_) {
        violations_.record("Scan without a reserved unit");
        return status::ParameterError;
    }
    if (page_) violations_.record("Scan while the previous page was still open");
    const unsigned number = sheet_ ? sheet_->number : ++flatbedPages_;
    const SheetPlacement placement = sheet_ ? PlacementFor(*window_, sheetWidth_) : SheetPlacement{};
    page_ = std::make_unique<PageStream>(*window_, gamma_, number, linesPerSide(), placement);
    // A sheet longer than the window allows is taken for two sheets at once.
    const uint64_t sheetLines = sheet_ ? uint64_t{sheet_->length} * window_->yRes / 300 : 0;
    // A maxPaperLength of 0 switches the length test off. At 300 dpi a sheet of 4200 against a
    // limit of 3600 is reported as a multifeed.
    multifeedPending_ = sheet_ && (sheet_->multifeed ||
                                   (window_->maxPaperLength != 0 && sheetLines > window_->maxPaperLength));
    readsOfSheet_ = 0;
    jammed_ = false;
    scanned_ = true;
    return status::Success;
}

// Needs a sheet in the path. The read being judged is already counted: a page of 1000 bytes marked
// to jam and read in chunks of 400 delivers the first and jams on the second.
bool ScanUnit::jamsNow(uint64_t asked, uint64_t left) const {
    // A sheet marked to jam does so after its first chunk, or at once when
    // one chunk would hold the whole page.
    if (sheet_->jamInside) return readsOfSheet_ >= 2 || asked >= left;
    // A sheet longer than the feeder takes is fed but never leaves it: the
    // read that would end its page reports the jam.
    return sheet_->length > kAdfLength && asked >= left;
}

CommandReply ScanUnit::readImage(uint64_t asked) {
    CommandReply r;
    if (!page_ || page_->finished()) {
        violations_.record(page_ ? "image read after the end of the page" : "image read without a page");
        r.endOfPage = true;
        return r;
    }
    // A jam persists for the open page, and returning here keeps JamCount from rising on each
    // retry.
    if (jammed_) {
        r.status = status::PaperJam;
        return r;
    }
    if (multifeedPending_) {
        // Reported once, before the sheet's data; the data stay for the
        // reads that follow.
        multifeedPending_ = false;
        multifeedReported_ = true;
        r.status = status::MultiFeed;
        return r;
    }
    // Counted after the multifeed reply, so that reply does not use up the first chunk of a sheet
    // marked to jam.
    ++readsOfSheet_;
    const uint64_t left = page_->totalBytes() - page_->position();
    if (sheet_ && jamsNow(asked, left)) {
        jammed_ = true;
        nvram_.addToCounter(nvtag::JamCount, 1);
        r.status = status::PaperJam;
        return r;
    }
    r.payload = page_->take(asked);
    r.endOfPage = page_->finished();
    return r;
}

// Runs once per reservation however many scans it held, and a duplex sheet adds 1, not 2.
void ScanUnit::countPage() {
    const uint16_t src = window_->source;
    nvram_.addToCounter(src == source::Flatbed        ? nvtag::FlatbedScanCount
                        : src == source::FeederDuplex ? nvtag::AdfDuplexScanCount
                                                      : nvtag::AdfSingleScanCount,
                        1);
    if (window_->isFeeder()) {
        nvram_.addToCounter(nvtag::PadScanCount, 1);
        nvram_.addToCounter(nvtag::RollerCount, 1);
    }
    if (multifeedReported_) nvram_.addToCounter(nvtag::MultifeedCount, 1);
    multifeedReported_ = false;
}

uint32_t ScanUnit::release() {
    if (!reserved_) {
        violations_.record("unit released without a reservation");
        return status::Success;
    }
    // Must come before abort(), which clears scanned_.
    if (scanned_) countPage();
    // Unread data of the page are dropped and the sheet goes out.
    abort();
    return status::Success;
}

// The reservation and scanned_ stay set, so a later release still counts the page.
void ScanUnit::withdrawAll() {
    page_.reset();
    sheet_.reset();
    feeder_.withdraw();
}

void ScanUnit::abort() {
    page_.reset();
    sheet_.reset();
    reserved_ = false;
    scanned_ = false;
    jammed_ = false;
    multifeedPending_ = false;
}

}  // namespace emu::mfp
