/*
 * Hands out the bytes of one or two page sides read by read, in the order the duplex mode asks
 * for. In modes 1 to 3 the constructor weaves both sides into mixed_ beforehand, and reads then
 * come from that stream alone; in the other modes they come straight from sides_. next picks the
 * side, and take cuts the slice, moves the position and sets the end flags. done looks at the
 * ended flags of both sides, so whatever finishes a stream has to set them.
 */
#include "pages/sheet_transfer.h"

#include <algorithm>

namespace emu::zod {

SheetTransfer::SheetTransfer(SideStream only) {
    // The unused rear counts as ended, so done depends on the front alone.
    sides_[0] = std::move(only);
    sides_[1].ended = true;
}

SheetTransfer::SheetTransfer(SideStream front, SideStream rear, int duplexMode, size_t demultiplexBytes,
                             size_t headSideBytes)
    : mode_(duplexMode) {
    sides_[0] = std::move(front);
    sides_[1] = std::move(rear);
    if (mode_ >= 1 && mode_ <= 3) interleave(std::max<size_t>(demultiplexBytes, 1), headSideBytes);
}

// Each piece (a head, a document) starts with a block pair of its own.
void SheetTransfer::interleave(size_t block, size_t headSideBytes) {
    const size_t f = sides_[0].bytes.size(), r = sides_[1].bytes.size(), end = std::max(f, r);
    mixed_ = sides_[0];
    mixed_.bytes.clear();
    mixed_.bytes.reserve(f + r + 4 * block);
    mixed_.fileEndAt = 0;
    const size_t fileCut = sides_[0].fileEndAt;
    // A file end splits the data just when both sides go on after it; otherwise the page end
    // closes the document.
    const bool fileEnds = fileCut > 0 && fileCut < f && fileCut < r;
    std::vector<size_t> cuts;
    if (fileEnds) cuts.push_back(fileCut);
    if (headSideBytes > 0 && headSideBytes < end) cuts.push_back(headSideBytes);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(end);
    size_t from = 0;
    for (size_t cut : cuts) {
        interleavePiece(from, cut, block);
        // The file end moves to its place in the mixed stream: 1000 bytes a side become 2000, plus
        // any gap in mode 3.
        if (fileEnds && cut == fileCut) mixed_.fileEndAt = mixed_.bytes.size();
        from = cut;
    }
}

// Both sides' bytes [from, to) in block pairs, front first.
void SheetTransfer::interleavePiece(size_t from, size_t to, size_t block) {
    const auto& f = sides_[0].bytes;
    const auto& r = sides_[1].bytes;
    for (size_t at = from; at < to; at += block) {
        const size_t end = std::min(at + block, to);
        size_t fn = at < f.size() ? std::min(end, f.size()) - at : 0;
        size_t rn = at < r.size() ? std::min(end, r.size()) - at : 0;
        mixed_.bytes.insert(mixed_.bytes.end(), f.begin() + long(at), f.begin() + long(at + fn));
        // Mode 3 starts the last rear block a whole block after the front's.
        if (mode_ == 3 && fn < block && rn > 0) {
            // With blocks of 100 and 250 bytes a side, the last front part ends at 450, a gap of
            // 50 follows, and the rear part starts at 500.
            gaps_.push_back({mixed_.bytes.size(), block - fn});
            mixed_.bytes.insert(mixed_.bytes.end(), block - fn, 0);
        }
        mixed_.bytes.insert(mixed_.bytes.end(), r.begin() + long(at), r.begin() + long(at + rn));
    }
}

size_t SheetTransfer::skippedWithin(size_t from, size_t to) const {
    size_t n = 0;
    for (const Gap& g : gaps_) {
        // Overlap of two half-open ranges: a read of 400 to 480 and a gap at 450 of length 50
        // share 30 bytes.
        const size_t start = std::max(from, g.at), end = std::min(to, g.at + g.length);
        if (end > start) n += end - start;
    }
    return n;
}

ReadSlice SheetTransfer::take(int side, uint64_t length) {
    SideStream& s = (mode_ >= 1 && mode_ <= 3) ? mixed_ : sides_[side];
    ReadSlice slice;
    slice.side = side;
    if (s.ended) {
        slice.pageEnd = true;  // a read after the end: end of page with nothing in it
        return slice;
    }
    size_t left = s.bytes.size() - s.pos;
    slice.data = s.bytes.data() + s.pos;
    slice.length = size_t(std::min<uint64_t>(length, left));
    // A read that reaches a file end inside the side stops there.
    if (s.fileEndAt > s.pos && s.fileEndAt < s.bytes.size() && s.pos + slice.length >= s.fileEndAt) {
        // With a file end at 1000, a read of 500 from 800 gets 200 bytes. The next starts at 1000,
        // where the test above no longer holds, so it carries on into the following document.
        slice.length = s.fileEndAt - s.pos;
        slice.fileEnd = true;
    }
    // Skipped bytes inside the read are handed out but not counted.
    slice.valid = slice.length - (&s == &mixed_ ? skippedWithin(s.pos, s.pos + slice.length) : 0);
    s.pos += slice.length;
    if (s.pos == s.bytes.size()) {
        slice.pageEnd = true;
        const bool front = side == 0 || &s == &mixed_;
        if (front && frontDataEnd_ && !s.dataEnded) {
            slice.dataEnd = true;
            s.dataEnded = true;
            // The side stays open here, so its next read finds no bytes left, skips this branch
            // through dataEnded, and returns an empty page end that closes it.
            if (pageEndOwed_) return slice;
        }
        s.ended = true;
        if (&s == &mixed_) sides_[0].ended = sides_[1].ended = true;
    }
    return slice;
}

ReadSlice SheetTransfer::next(uint64_t length) {
    switch (mode_) {
        case -1: return take(0, length);
        case 0: {
            // Strict alternation: a side that has ended still takes its turn and answers with an
            // empty page end.
            int side = nextIsRear_ ? 1 : 0;
            nextIsRear_ = !nextIsRear_;
            return take(side, length);
        }
        case 1:
        case 2:
        case 3: return take(0, length);
        case 7: {
            int side = nextIsRear_ ? 1 : 0;
            if (sides_[side].ended) side = 1 - side;
            nextIsRear_ = side == 0;
            return take(side, length);
        }
        // The rear starts once the front is marked ended, thus after the empty read if a page end
        // is owed.
        default: return take(sides_[0].ended ? 1 : 0, length);  // 4, 5, 6
    }
}

bool SheetTransfer::done() const { return sides_[0].ended && sides_[1].ended; }

}  // namespace emu::zod
