// Sheets and image data: feeding, rendering a side at the window's
// resolution and mode, handing it out over image READs with the sense that
// ends each page, and the faults that strike a sheet.
#include <algorithm>
#include <cstring>

#include "zod50/be_bytes.h"
#include "zod50/device_state.h"

namespace emu::zod {
namespace {

bool feederMethod(uint16_t method) { return method == 1 || method == 4 || method == 5; }

// 0xFF fill bytes may precede any JPEG marker; they lengthen a stream
// without changing the image.
void padBeforeEoi(SideStream& s, size_t to) {
    if (s.bytes.size() >= to || s.bytes.size() < 2) return;
    s.bytes.insert(s.bytes.end() - 2, to - s.bytes.size(), 0xFF);
}

void padToEqualLength(SideStream& a, SideStream& b, size_t atLeast) {
    size_t longest = std::max({a.bytes.size(), b.bytes.size(), atLeast});
    padBeforeEoi(a, longest);
    padBeforeEoi(b, longest);
}


// A damaged stream: an end-of-image marker half-way through the
// entropy-coded data, the length kept; a decoder meets it inside the scan.
void damageJpeg(SideStream& s) {
    if (s.bytes.size() < 64) return;
    const size_t at = s.bytes.size() / 2;
    s.bytes[at] = 0xFF;
    s.bytes[at + 1] = 0xD9;
}

}  // namespace

// The window may limit the sheets of a job; the feeder then stops.
bool DeviceState::jobSheetsDone() const {
    return jobReserved_ && window_ && window_->jobSheets != 0 && jobSheets_ >= window_->jobSheets;
}

uint8_t DeviceState::duplexMode() const {
    if (options_.duplexMode >= 0) return uint8_t(options_.duplexMode);
    return window_ && window_->transfer() == Transfer::Jpeg ? 6 : 0;
}

SideStream DeviceState::renderSide(unsigned sheet, int side, bool flatbed) {
    const ScanWindow& w = *window_;
    RenderRequest req;
    req.xRes = w.xRes;
    req.yRes = w.yRes;
    req.left = w.left;
    req.top = w.top;
    req.pixels = w.pixelNum;
    profile_.backgroundColour(flatbed ? 2 : side, req.outside);
    // Lines: the window's count, cut to the sheet on the feeder unless the
    // request fixed the length (JPEG) or the flatbed has no sheet end. With
    // long paper the window's length is only the longest the page may be:
    // the sheet's end ends it.
    uint64_t sheetLines = 0;
    uint32_t sheetLength = pages_->sheetLength();
    if (sheetLength > w.top) sheetLines = (uint64_t(sheetLength - w.top) * w.yRes + 299) / 300;
    uint64_t lines = w.lineNum == ScanWindow::kUnknownLength ? sheetLines : w.lineNum;
    if (!flatbed && (!w.fixedLength() || w.longPaper)) lines = std::min(lines, sheetLines);
    req.lines = uint32_t(lines);
    std::vector<uint8_t> rgb(size_t(req.pixels) * req.lines * 3);
    if (flatbed && !options_.flatbedLoaded) {
        for (size_t i = 0; i < rgb.size(); i += 3) std::memcpy(&rgb[i], req.outside, 3);
    } else {
        pages_->render(sheet, side, req, rgb.data());
    }
    SideStream s = encodeSide(std::move(rgb), req.lines);
    if (w.transfer() == Transfer::Jpeg && side == 0 && !flatbed && sheet == options_.faults.jpegDamageAtSheet)
        damageJpeg(s);
    return s;
}

SideStream DeviceState::encodeSide(std::vector<uint8_t>&& rgb, uint32_t lines) {
    const ScanWindow& w = *window_;
    PixelFormatter formatter(w, gamma_);
    SideStream s;
    s.width = w.pixelNum;
    s.height = lines;
    s.bytesPerLine = w.bytesPerLine;
    s.modeBit = w.modeBit();
    if (w.transfer() == Transfer::Jpeg) {
        if (w.kind() == PixelKind::Grey8) {
            std::vector<uint8_t> g = formatter.grey(rgb.data(), w.pixelNum, lines);
            s.bytes = encodeJpeg(g.data(), w.pixelNum, lines, 1, 0, quant_);
        } else {
            formatter.applyGamma(rgb);
            s.bytes = encodeJpeg(rgb.data(), w.pixelNum, lines, 3, w.subFormat, quant_);
        }
        return s;
    }
    s.bytes = formatter.raw(std::move(rgb), w.pixelNum, lines);
    return s;
}

void DeviceState::feedSheet() {
    if (readBack_) {
        // Read-back: the host's own image comes back as the page.
        SideStream s;
        s.bytes = hostImage_;
        if (hostImageInfo_.size() == 36) {
            s.width = be32(&hostImageInfo_[8]);
            s.height = be32(&hostImageInfo_[12]);
            s.modeBit = be32(&hostImageInfo_[4]);
            s.bytesPerLine = s.height ? uint32_t(s.bytes.size() / s.height) : 0;
        }
        sheet_ = std::make_unique<SheetTransfer>(std::move(s));
        if (options_.pageEnd == PageEndReport::EndOfData) sheet_->endFrontWithDataEnd(true);
        sheetFirstRead_ = true;
        sheetJammed_ = false;
        sheetTooLong_ = false;
        return;
    }
    if (!window_) {
        reject(asc::kSequenceError, "reserve unit for a page before any window was set");
        return;
    }
    const ScanWindow& w = *window_;
    bool flatbed = !feederMethod(w.scanMethod);
    if (!flatbed && (sheetsLeft_ == 0 || jobSheetsDone())) {
        fail(key::kNoSense, asc::kNoPaper);
        return;
    }
    unsigned number = ++sheetNumber_;
    if (!flatbed) {
        --sheetsLeft_;
        ++jobSheets_;
    }
    // A sheet longer than the feeder may take (its area, or the long-page
    // length with long paper) jams once that length has gone through.
    sheetTooLong_ = !flatbed && pages_->sheetLength() > feedLimit(w, profile_);
    if (w.scanMethod == 4) {
        // A sheet whose head already went out behind the previous page's end.
        const bool started = ahead_ && aheadSheet_ == number && jobSheets_ > 1;
        sheet_ = started ? std::move(ahead_) : duplexSheet(number, 0);
        ahead_.reset();
    } else {
        SideStream side = renderSide(number, w.scanMethod == 5 ? 1 : 0, flatbed);
        if (w.scanMethod != 5 && w.transfer() != Transfer::Jpeg)
            side.fileEndAt = size_t(options_.endOfFileLines) * side.bytesPerLine;
        sheet_ = std::make_unique<SheetTransfer>(std::move(side));
    }
    if (options_.pageEnd == PageEndReport::EndOfData) sheet_->endFrontWithDataEnd(hostReadsOnAfterSide(w));
    sheetFirstRead_ = true;
    sheetJammed_ = false;
    skewAtRelease_ = false;
}

// The host stops reading a raw side of known length at its byte count; a
// JPEG side, a side of open length or one shorter than the window it reads
// on to the end of page.
bool DeviceState::hostReadsOnAfterSide(const ScanWindow& w) const {
    if (w.transfer() == Transfer::Jpeg || w.lineNum == ScanWindow::kUnknownLength || !sheet_) return true;
    return sheet_->side(0).bytes.size() < uint64_t(w.lineNum) * w.bytesPerLine;
}

std::unique_ptr<SheetTransfer> DeviceState::duplexSheet(unsigned number, size_t minSideBytes, size_t headSideBytes) {
    const ScanWindow& w = *window_;
    SideStream front = renderSide(number, 0, false), rear = renderSide(number, 1, false);
    // Raw sides that the device streams on their own, or de-multiplexed,
    // may end a file inside the side; lockstep reads have no such end, and
    // in end-of-file mode (6) an end of data ends the side itself.
    if (w.transfer() != Transfer::Jpeg && duplexMode() != 0 && duplexMode() != 6) {
        front.fileEndAt = size_t(options_.endOfFileLines) * front.bytesPerLine;
        if (duplexMode() >= 4) rear.fileEndAt = size_t(options_.rearEndOfFileLines) * rear.bytesPerLine;
    }
    // In lockstep and de-multiplexed modes the host sizes the rear by the
    // front: JPEG sides are made equally long with fill bytes before EOI.
    if (w.transfer() == Transfer::Jpeg && duplexMode() <= 3) padToEqualLength(front, rear, minSideBytes);
    return std::make_unique<SheetTransfer>(std::move(front), std::move(rear), duplexMode(),
                                           size_t(options_.demultiplexLines) * w.bytesPerLine, headSideBytes);
}

// Duplex mode 2 streams on over a page end: the read that ends a sheet is
// filled up with the first bytes of the next sheet, which the host keeps as
// that page's start. The host splits that rest of the read on its own, into
// equal halves of block pairs from its start, so the next sheet's head is
// laid out in pairs of its own: as many bytes of each side as half the
// rest, and the following reads go on from there. A real page is longer
// than one read; a small JPEG test sheet gets fill bytes so that it still
// ends in a read of its own.
void DeviceState::streamIntoNextSheet(const ReadSlice& end) {
    const size_t tail = size_t(length_) - end.length;
    if (tail == 0 || continuous_ || readBack_ || !sheet_->duplex() || sheet_->mode() != 2 || sheetsLeft_ == 0 ||
        jobSheetsDone())
        return;
    aheadSheet_ = sheetNumber_ + 1;
    ahead_ = duplexSheet(aheadSheet_, tail / 2 + 1, tail / 2);
    const ReadSlice head = ahead_->next(tail);
    reply_.prefix.assign(end.data, end.data + end.length);
    reply_.slice = head.data;
    reply_.sliceLength = head.length;
}

Sense DeviceState::pageEndSense(const ReadSlice& slice) const {
    const SideStream& side = sheet_->side(sheet_->duplex() ? slice.side : 0);
    Sense s;
    s.ascq = asc::kEndOfPage;
    if (slice.dataEnd) s.ascq = asc::kEndOfData;
    if (slice.side == 0 && options_.pageEnd == PageEndReport::EndOfScan) s.ascq = asc::kEndOfScan;
    s.info = uint32_t(slice.valid);
    s.width = side.width;
    s.height = side.height;
    s.size = uint32_t(side.bytes.size());
    s.bytesPerLine = side.bytesPerLine;
    s.modeBit = side.modeBit;
    if (sheet_->duplex() && sheet_->mode() >= 1 && sheet_->mode() <= 3) s.size = uint32_t(side.bytes.size());
    return s;
}

// A file ends inside a side: end of data with the piece's lines.
Sense DeviceState::fileEndSense(const ReadSlice& slice) const {
    const SideStream& side = sheet_->side(sheet_->duplex() ? slice.side : 0);
    Sense s;
    s.ascq = asc::kEndOfData;
    s.info = uint32_t(slice.valid);
    s.width = side.width;
    s.height = side.bytesPerLine ? uint32_t(side.fileEndAt / side.bytesPerLine) : 0;
    s.size = uint32_t(side.fileEndAt);
    s.bytesPerLine = side.bytesPerLine;
    s.modeBit = side.modeBit;
    return s;
}

// In continuous scanning the sheets of one reservation follow each other:
// once a sheet has been read to its end, the next READ counts it and feeds
// the next one, or reports no paper when the feeder is empty.
void DeviceState::feedNextSheetOnRead() {
    if (!continuous_ || readBack_ || !sheet_ || !sheet_->done() || !feederMethod(window_->scanMethod)) return;
    finishSheet(true);
    feedSheet();
}

void DeviceState::readImage() {
    feedNextSheetOnRead();
    if (pending_.isCondition()) return;
    if (!sheet_) {
        reject(asc::kSequenceError, "image read without a reserved page");
        return;
    }
    if (options_.faults.coverOpen) {
        fail(key::kNoSense, asc::kCoverOpen);
        return;
    }
    const bool first = sheetFirstRead_;
    sheetFirstRead_ = false;
    const bool feeder = window_ && feederMethod(window_->scanMethod) && !readBack_;
    if (sheetJammed_ || (feeder && first && sheetNumber_ == options_.faults.jamAtSheet)) {
        if (!sheetJammed_) nvm_.countJam();
        sheetJammed_ = true;
        fail(key::kNoSense, asc::kPaperJam);
        return;
    }
    ReadSlice slice = sheet_->next(length_);
    reply_.slice = slice.data;
    reply_.sliceLength = slice.length;
    if (feeder && first && sheetNumber_ == options_.faults.skewAtSheet) {
        // One sense cannot carry both the skew and the side's end: a read
        // that ends the side reports its end, and the sheet's release the
        // skew.
        if (!slice.pageEnd) {
            pending_ = Sense::condition(key::kNoSense, asc::kSkew);
            return;
        }
        skewAtRelease_ = true;
    }
    const bool multifeedSheet = feeder && sheetNumber_ == options_.faults.multifeedAtSheet;
    if (multifeedSheet && first && options_.faults.multifeedReport == MultifeedReport::Chunk) {
        nvm_.countMultifeed();
        pending_ = Sense::condition(key::kNoSense, asc::kMultifeed);
        if (!slice.pageEnd) return;
    }
    if (slice.fileEnd && !slice.pageEnd) {
        pending_ = fileEndSense(slice);
        return;
    }
    if (!slice.pageEnd) return;
    if (feeder && sheetTooLong_) {
        // The window is done but the sheet's end has not come: the page
        // never ends, the sheet is stuck.
        nvm_.countJam();
        sheetJammed_ = true;
        fail(key::kNoSense, asc::kPaperJam);
        return;
    }
    Sense end = pageEndSense(slice);
    if (multifeedSheet && slice.side == 0 && options_.faults.multifeedReport == MultifeedReport::PageEnd) {
        nvm_.countMultifeed();
        end.ascq = asc::kEndOfPageMultifeed;
    }
    lastPage_ = end;
    pending_ = end;
    // An end of data is no page end: the next sheet starts only behind the
    // end of page that still follows.
    if (!slice.dataEnd) streamIntoNextSheet(slice);
}

void DeviceState::finishSheet(bool counted) {
    if (!sheet_) return;
    if (counted && !readBack_ && window_ && !sheetJammed_)
        nvm_.countSheet(!feederMethod(window_->scanMethod), sheet_->duplex());
    sheet_.reset();
}

void DeviceState::readBackground() {
    // The backing behind the sheet: whole lines of the window's format in
    // the front (then rear) background colour, as many as asked.
    if (!window_) {
        reject(asc::kSequenceError, "background read before any window was set");
        return;
    }
    if (length_ > (64u << 20)) {
        reject(asc::kParameterListLength, "background read of " + std::to_string(length_) + " bytes");
        return;
    }
    const ScanWindow& w = *window_;
    uint32_t lineBytes = std::max<uint32_t>(w.bytesPerLine, 1);
    uint32_t lines = uint32_t((length_ + lineBytes - 1) / lineBytes);
    std::vector<uint8_t> rgb(size_t(w.pixelNum) * lines * 3);
    uint8_t colour[3];
    profile_.backgroundColour(feederMethod(w.scanMethod) ? 0 : 2, colour);
    for (size_t i = 0; i < rgb.size(); i += 3) std::memcpy(&rgb[i], colour, 3);
    PixelFormatter formatter(w, gamma_);
    reply_.prefix = formatter.raw(std::move(rgb), w.pixelNum, lines);
    reply_.prefix.resize(size_t(length_));
}

}  // namespace emu::zod
