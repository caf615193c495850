/*
 * Carries each host command through one exchange and keeps the job, sheet and sense state that
 * outlasts it. command() decodes the block and fixes the direction and length of the data phase. A
 * command that takes no data runs at once and leaves its answer in reply_ for dataIn(); one that
 * takes data runs when dataOut() has received the last byte. Handlers report trouble through
 * fail() or reject() into pending_, and status() turns that into the status byte, moves it to
 * held_ for a REQUEST SENSE and closes the exchange. The calls must therefore come in the order
 * command, data, status.
 */
#include "zod50/device_state.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "zod50/be_bytes.h"
#include "pages/feature_sheet.h"
#include "pages/image_file_page.h"
#include "pages/note_page.h"
#include "zod50/protocol_trace.h"
#include "pages/prose_page.h"
#include "pages/sheet_raster.h"
#include "pages/test_page.h"

namespace emu::zod {
namespace {

constexpr uint8_t kInquiry = 0xE2, kRequestSense = 0xE3, kSetWindow = 0xE4, kReserve = 0xE6, kRelease = 0xE7,
                  kMediaCheck = 0xE8, kRead = 0xA8, kSend = 0xAA;
// A data-out phase larger than this is refused rather than stored.
constexpr uint64_t kMaxOutData = 64ull << 20;

// The order decides what wins: patches go over the base resolution, and the imprinter bit is set
// last, so a patch of byte 97 cannot take it away.
InquiryProfile loadProfile(const Zod50Options& o) {
    InquiryProfile p = o.profilePath.empty() ? InquiryProfile::builtinZod50() : InquiryProfile::fromFile(o.profilePath);
    if (o.baseResolution) p.setBaseResolution(o.baseResolution);
    for (const auto& patch : o.inquiryPatches) p.patch(patch.first, patch.second);
    if (o.imprinter) p.setBit(97, 0x04, true);
    return p;
}

// A kind other than Text, Book or Note becomes a test page. Just the test page uses rear, and just
// the note uses stamp.
std::unique_ptr<PageSource> makeSheet(PageKind kind, uint32_t width, uint32_t length, uint32_t paper, bool rear,
                                      int32_t stamp = -1) {
    if (kind == PageKind::Text) return std::make_unique<ProsePage>(width, length, paper);
    if (kind == PageKind::Book) return std::make_unique<BookSpread>(width, length, paper);
    if (kind == PageKind::Note) return std::make_unique<NotePage>(width, length, paper, stamp);
    return std::make_unique<TestPage>(width, length, paper, rear);
}

// The sheets the options ask for: image files or a generated page, turned
// as asked, or documents spread over the glass.
std::unique_ptr<PageSource> makePages(const Zod50Options& o) {
    // Placed documents take over completely: image files, processing sheets, features and turning
    // are not applied to them.
    if (!o.documents.empty()) {
        std::vector<PlacedDocument> docs;
        for (const auto& d : o.documents) docs.push_back({d.width, d.length, d.cx, d.cy, d.degrees});
        const PageKind kind = o.pageKind;
        const auto make = [kind](uint32_t width, uint32_t length, uint32_t paper) {
            return makeSheet(kind, width, length, paper, true);
        };
        return std::make_unique<FlatbedDocuments>(std::move(docs), make, o.paperColour, o.sheetWidth, o.sheetLength);
    }
    std::unique_ptr<PageSource> pages;
    if (!o.frontImage.empty())
        pages = std::make_unique<ImageFilePage>(o.frontImage, o.rearImage, o.sheetWidth, o.paperColour);
    else
        pages = makeSheet(o.pageKind, o.sheetWidth, o.sheetLength, o.paperColour, o.printedBothSides, o.noteStamp);
    pages = withProcessingSheets(o.processing, std::move(pages), o.paperColour);
    if (o.features.any()) {
        // Both sizes are read before the call because the order of evaluating arguments is
        // unspecified, and pages could already be moved from and null.
        const uint32_t width = pages->sheetWidth(), length = pages->sheetLength();
        pages = std::make_unique<FeatureSheet>(o.features, width, length, o.paperColour, std::move(pages));
    }
    // Turning is the outermost wrapper, so it also turns what the processing and feature sheets
    // add.
    if (o.skewDegrees != 0 || o.contentQuarters != 0)
        pages = std::make_unique<TurnedSheet>(std::move(pages), o.skewDegrees, o.contentQuarters);
    return pages;
}

}  // namespace

DeviceState::DeviceState(const Zod50Options& options)
    : options_(options), profile_(loadProfile(options)), nvm_(options.nvmVersion, options.serial) {
    if (!options_.nvmFile.empty()) {
        nvm_.load(options_.nvmFile);
        nvm_.persistTo(options_.nvmFile);
    }
    pages_ = makePages(options_);
    sheetsLeft_ = options_.sheets;
    lampChecksLeft_ = options_.faults.lampWarmingChecks;
    lampOffChecksLeft_ = options_.faults.lampOffChecks;
    busyReservesLeft_ = options_.faults.reserveBusy;
    calibrationPassesLeft_ = options_.deviceCalibrationPasses;
    buttonPressed_ = options_.pressedButton;
    buttonFunction_ = options_.pressedButton ? 1 : 0;
}

void DeviceState::violation(const std::string& text) {
    violations_.push_back(text);
    if (trace_) trace_->violation(options_.serial, text);
}

// Records the host's mistake and makes the command fail as well, where violation() alone leaves
// the outcome as it is. fail() overwrites pending_, so the last call decides the sense.
void DeviceState::reject(uint16_t ascq, const std::string& why) {
    violation(why);
    fail(key::kIllegalRequest, ascq);
}

std::vector<uint8_t> DeviceState::typedReply(size_t length) const {
    std::vector<uint8_t> r(length, 0);
    if (length >= 2) putBe16(r.data(), ctrlId_);
    return r;
}

void DeviceState::sessionStarted() {
    learnedCtrlId_.reset();
    open_ = false;
}

ExchangeStart DeviceState::command(const uint8_t* block, size_t len) {
    if (open_) {
        // The host gave up on the previous exchange: drop it, as a device
        // re-synchronises on a new command block.
        violation("command block before the previous exchange's status was read");
    }
    open_ = true;
    moved_ = 0;
    reply_ = Reply{};
    out_.clear();
    outOverflow_ = false;
    pending_ = Sense{};
    statusByte_ = 0;
    block_.fill(0);
    // A short block is padded by the zeros just filled in and a long one is cut at 12 bytes, so
    // the fields below can be read whatever len is.
    std::memcpy(block_.data(), block, std::min<size_t>(len, 12));
    ctrlId_ = be16(&block_[1]);
    ctrlIdWrong_ = false;
    // Sense is held for the command right after the one that failed.
    if (block_[0] != kRequestSense) held_ = Sense{};
    // A configured control ID wins over the learned one. Without either, the command is compared
    // with itself and passes: a first 0x1234 is learned, and a later 0x1235 is refused.
    uint16_t expected = options_.ctrlId ? options_.ctrlId : learnedCtrlId_.value_or(ctrlId_);
    if (!options_.ctrlId && !learnedCtrlId_) learnedCtrlId_ = ctrlId_;
    if (len != 12) {
        phase_ = DataPhase::None;
        length_ = 0;
        reject(asc::kParameterListLength, "command block of " + std::to_string(len) + " bytes");
        return {phase_, length_};
    }
    // REQUEST SENSE only reports why the previous command was refused, so it
    // is answered whatever its control ID.
    if (ctrlId_ != expected && block_[0] != kRequestSense) {
        // There is no return here: the data phase still gets its direction and length, so host and
        // device stay in step until the status reports the refusal.
        ctrlIdWrong_ = true;
        char text[96];
        std::snprintf(text, sizeof text, "command %02X with control ID %04X, expected %04X", block_[0], ctrlId_,
                      expected);
        reject(asc::kSequenceError, text);
    }
    switch (block_[0]) {
        case kInquiry: phase_ = DataPhase::In; length_ = be16(&block_[9]); break;
        case kRequestSense: phase_ = DataPhase::In; length_ = block_[10]; break;
        case kSetWindow: phase_ = DataPhase::Out; length_ = be24(&block_[8]); break;
        case kMediaCheck:
            phase_ = block_[9] == 2 ? DataPhase::Out : DataPhase::In;
            length_ = block_[10];
            break;
        case kRead: phase_ = DataPhase::In; length_ = be32(&block_[7]); break;
        case kSend: phase_ = DataPhase::Out; length_ = be32(&block_[7]); break;
        default: phase_ = DataPhase::None; length_ = 0; break;
    }
    // A zero-length SEND or SET WINDOW has no data phase to wait for, so it runs now with out_
    // empty.
    if (length_ == 0) phase_ = DataPhase::None;
    if (phase_ != DataPhase::Out) runCommand();
    return {phase_, length_};
}

void DeviceState::runCommand() {
    if (ctrlIdWrong_) return;  // refused: the data phase moves zeros
    switch (block_[0]) {
        case kInquiry: inquiry(); break;
        case kRequestSense: requestSense(); break;
        case kSetWindow: setWindow(); break;
        case kReserve: reserveUnit(); break;
        case kRelease: releaseUnit(); break;
        case kMediaCheck: mediaCheck(); break;
        case kRead: read(); break;
        case kSend: send(); break;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "unknown opcode %02X", block_[0]);
            reject(asc::kInvalidCommand, text);
        }
    }
}

// Prefix, slice and padding form one stream addressed by moved_ + done, so the host may read in
// pieces of any size. With a prefix of 20, a slice of 100 and a length of 200, a first read of 50
// takes 20 prefix and 30 slice bytes, and offsets 120 to 199 are zeros. reply_ only points to the
// slice, so that memory must last until the data phase ends.
size_t DeviceState::dataIn(uint8_t* buf, size_t len) {
    if (!open_ || phase_ != DataPhase::In || moved_ >= length_) return 0;
    size_t n = size_t(std::min<uint64_t>(len, length_ - moved_));
    size_t done = 0;
    while (done < n) {
        uint64_t at = moved_ + done;
        size_t prefix = reply_.prefix.size();
        if (at < prefix) {
            size_t k = std::min(n - done, size_t(prefix - at));
            std::memcpy(buf + done, reply_.prefix.data() + at, k);
            done += k;
        } else if (at < prefix + reply_.sliceLength) {
            size_t off = size_t(at - prefix);
            size_t k = std::min(n - done, reply_.sliceLength - off);
            std::memcpy(buf + done, reply_.slice + off, k);
            done += k;
        } else {
            std::memset(buf + done, 0, n - done);
            done = n;
        }
    }
    moved_ += n;
    return n;
}

size_t DeviceState::dataOut(const uint8_t* data, size_t len) {
    if (!open_ || phase_ != DataPhase::Out || moved_ >= length_) return 0;
    size_t n = size_t(std::min<uint64_t>(len, length_ - moved_));
    if (length_ > kMaxOutData)
        outOverflow_ = true;  // counted but not kept
    else
        out_.insert(out_.end(), data, data + n);
    moved_ += n;
    // True once per exchange, as the test at the top turns away data after the last byte, so the
    // command cannot run twice.
    if (moved_ == length_) {
        if (outOverflow_)
            reject(asc::kParameterListLength, "data-out phase of " + std::to_string(length_) + " bytes");
        else
            runCommand();
    }
    return n;
}

std::array<uint8_t, 3> DeviceState::status() {
    if (open_ && moved_ != length_) {
        violation("status read after " + std::to_string(moved_) + " of " + std::to_string(length_) +
                  " data bytes");
        // After a short data-out phase the handler has not run, so the exchange must fail; a
        // refusal already pending, such as a wrong control ID, keeps its sense. A short data-in
        // phase is just a violation.
        if (phase_ == DataPhase::Out && !pending_.isCondition()) fail(key::kIllegalRequest, asc::kParameterListLength);
    }
    statusByte_ = pending_.isCondition() ? 2 : 0;
    // REQUEST SENSE reports success even if its own block was refused, so it does not replace
    // held_ below.
    if (block_[0] == kRequestSense) statusByte_ = 0;
    if (trace_) {
        TraceEntry e;
        e.device = options_.serial;
        e.block = block_;
        e.direction = phase_ == DataPhase::In ? 'I' : phase_ == DataPhase::Out ? 'O' : '-';
        e.dataLength = length_;
        e.status = statusByte_;
        e.senseKey = pending_.key;
        e.ascq = pending_.ascq;
        e.senseInfo = pending_.info;
        trace_->record(e);
    }
    open_ = false;
    std::array<uint8_t, 3> s{uint8_t(ctrlId_ >> 8), uint8_t(ctrlId_), statusByte_};
    // The condition is saved before pending_ is cleared; command() drops it again unless REQUEST
    // SENSE comes next.
    if (statusByte_ == 2) held_ = pending_;
    pending_ = Sense{};
    return s;
}

// --- commands without data types ---------------------------------------

void DeviceState::inquiry() {
    if (block_[4] != 0) {
        reject(asc::kInvalidField, "inquiry page " + std::to_string(block_[4]));
        return;
    }
    // A copy is edited, so the profile stays as loaded. A shorter request cuts it; a longer one is
    // filled up with zeros by dataIn().
    reply_.prefix = profile_.bytes();
    putBe16(reply_.prefix.data(), ctrlId_);
    if (reply_.prefix.size() > length_) reply_.prefix.resize(size_t(length_));
}

void DeviceState::requestSense() {
    if (length_ != 44) violation("request sense for " + std::to_string(length_) + " bytes");
    // The sense of the last command first; else a condition that stands.
    Sense s = held_;
    if (!s.isCondition() && options_.faults.coverOpen) s = Sense::condition(key::kNoSense, asc::kCoverOpen);
    // Cleared on reading, so a second REQUEST SENSE does not repeat it, while an open cover goes
    // on being reported.
    held_ = Sense{};
    auto bytes = s.encode(ctrlId_);
    reply_.prefix.assign(bytes.begin(), bytes.begin() + long(std::min<uint64_t>(44, length_)));
}

void DeviceState::setWindow() {
    ScanWindow w;
    std::string why;
    if (!parseWindow(out_.data(), out_.size(), &w, &why)) {
        reject(asc::kParameterListLength, why);
        return;
    }
    why = checkWindow(w, profile_);
    if (!why.empty()) {
        reject(asc::kInvalidField, "window refused: " + why);
        return;
    }
    // Reached after both checks, so a refused window leaves the previous one in force.
    window_ = w;
    continuous_ = (out_[62] & 0x01) != 0;
}

void DeviceState::reserveUnit() {
    uint8_t link = block_[11];
    if (options_.faults.coverOpen) {
        fail(key::kNoSense, asc::kCoverOpen);
        return;
    }
    if (link == 2) {
        // With reserveBusy 2 the first two job reserves answer busy and the third succeeds. An
        // open cover returns earlier and uses up no busy answer.
        if (busyReservesLeft_ > 0) {
            --busyReservesLeft_;
            fail(key::kNoSense, asc::kBusy);
            return;
        }
        jobReserved_ = true;
        jobSheets_ = 0;
        return;
    }
    if (!jobReserved_) violation("reserve unit " + std::to_string(link) + " outside a job");
    if (link == 0 || link == 3) {
        readBack_ = link == 3;
        // A simplex-transfer sheet keeps its rear side for the next cycle.
        if (sheet_ && !sheet_->done()) return;
        feedSheet();
        return;
    }
    reject(asc::kInvalidField, "reserve unit with control link " + std::to_string(link));
}

void DeviceState::releaseUnit() {
    uint8_t link = block_[11];
    // The multi-feed is noticed when the sheet leaves: the release still
    // takes effect and its status reports the multi-feed.
    const bool multifeed = link == 0 && sheet_ && !readBack_ && !releaseMultifeedReported_ &&
                           sheetNumber_ == options_.faults.multifeedAtSheet &&
                           options_.faults.multifeedReport == MultifeedReport::Release;
    if (multifeed) {
        releaseMultifeedReported_ = true;
        nvm_.countMultifeed();
    }
    // Both conditions are worked out before releaseUnitAction(), which may end the sheet they
    // test.
    const bool skew = link == 0 && sheet_ && !readBack_ && skewAtRelease_;
    if (skew) skewAtRelease_ = false;
    releaseUnitAction(link);
    // pending_ holds one condition: an error from the release itself comes first, then the
    // multi-feed, then the skew.
    if (multifeed && !pending_.isCondition()) fail(key::kNoSense, asc::kMultifeed);
    if (skew && !pending_.isCondition()) fail(key::kNoSense, asc::kSkew);
}

void DeviceState::releaseUnitAction(uint8_t link) {
    switch (link) {
        case 0:
        case 3:
            // Modes 4 and 5 release after the front side; the rear follows.
            if (sheet_ && sheet_->duplex() && sheet_->mode() >= 4 && sheet_->mode() <= 5 && sheet_->sideEnded(0) &&
                !sheet_->sideEnded(1))
                return;
            finishSheet(true);
            break;
        // Link 1 ends the sheet even when the rear side of a mode 4 or 5 sheet is still to come.
        case 1: finishSheet(true); break;
        case 2:
            finishSheet(true);
            // The job ends too, so feeding another sheet without a new link 2 reserve is a
            // violation.
            jobReserved_ = false;
            readBack_ = false;
            break;
        default: reject(asc::kInvalidField, "release unit with control link " + std::to_string(link));
    }
}

void DeviceState::mediaCheck() {
    uint8_t mode = block_[9];
    if (mode == 2) return;  // settings sent to the device: nothing to act on
    if (options_.faults.coverOpen) {
        fail(key::kNoSense, asc::kCoverOpen);
        return;
    }
    // The reply is as long as the request, and each byte below is written only if it fits. Length
    // 5 with paper present gives the two control ID bytes, then 1, 5, 1; mode 3 puts the panel
    // selection in byte 4 instead.
    reply_.prefix = typedReply(size_t(length_));
    if (length_ > 2) reply_.prefix[2] = 1;
    if (length_ > 3) reply_.prefix[3] = uint8_t(length_);
    bool paper = sheetsLeft_ > 0 && !jobSheetsDone();
    if (length_ > 4) reply_.prefix[4] = mode == 3 ? options_.panelSelection : (paper ? 1 : 0);
}

}  // namespace emu::zod
