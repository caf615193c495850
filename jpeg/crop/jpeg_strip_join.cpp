// Joining keeps a page small: JPEG strips become restart intervals of one
// JFIF piece (never decoded), raw lines are appended to a raw piece.
#include "jpeg_strip_join.h"

#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "crop_pieces.h"

namespace {
using jpgcrop::kSrc;
constexpr long kMaxRestartMcus = 65535;
constexpr int kStripExtra = 64;  // room for an inserted DRI segment and the EOI
const uint8_t kDriSegment[4] = {0xFF, 0xDD, 0x00, 0x04};

void putBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

long lowMemory(int64_t size, long* status) {
    JLOG(kSrc, 1, "Low memory. Size = %lld.\n", static_cast<long long>(size));
    jpg::putStatus(status, jpg::kStNoMemory);
    return jpg::kMsgNoMemory;
}

void setUpRecord(JPGCROP* rec, const JoinRequest& r) {
    rec->bIsJpegInput = r.isJpeg ? 1 : 0;
    rec->bDirectJpegOut = (r.directOut || (r.isJpeg && r.compact)) ? 1 : 0;
    rec->nImageHeight = 0;
    rec->nImageStripNum = 0;
    rec->nRangeTop = rec->nRangeLeft = rec->nRangeRight = rec->nRangeBottom = 0;
    rec->nPadTop = rec->nPadLeft = rec->nRangeEnd = rec->nRangeHeight = 0;
    rec->nDesWidth = rec->nDesHeight = rec->nDesBytesPerLine = 0;
    rec->nNowPosOfImage = rec->nNowPosOfPage = 0;
    rec->nDepth = 8;
    if (r.isJpeg) {
        const StripFacts& s = *r.strip;
        rec->nChannelSeq = s.bits == 8 ? 0 : 1;
        rec->nImageWidthStep = static_cast<int32_t>(s.bits * s.width / 8);
        rec->nChannels = static_cast<int32_t>(s.bits / 8);
        rec->nImageWidth = static_cast<int32_t>(s.width);
        rec->nResolutionX = static_cast<int32_t>(s.xRes);
        rec->nResolutionY = static_cast<int32_t>(s.yRes);
    } else {
        rec->nChannelSeq = static_cast<int32_t>(r.channelSeq);
        rec->nImageWidthStep = static_cast<int32_t>(r.widthStep);
        rec->nChannels = static_cast<int32_t>(r.bits / 8);
        rec->nImageWidth = static_cast<int32_t>(r.width);
        rec->nResolutionX = static_cast<int32_t>(r.xRes);
        rec->nResolutionY = static_cast<int32_t>(r.yRes);
    }
}

// Decides whether the strip starts a new piece (closing the last one where
// the rules say so).
bool needsNewPiece(JPGIMAGE* last, const JoinRequest& r) {
    if (!last || last->bClosed) return true;
    const long lines = r.isJpeg ? r.strip->height : r.height;
    if (r.isJpeg) {
        const StripFacts& s = *r.strip;
        if (s.mcuCount > kMaxRestartMcus) return true;
        if (last->ulTablesHash != s.layout.tablesHash) {
            last->bClosed = 1;  // coded differently: cannot be one more interval
            return true;
        }
        if (last->nStripNum >= 1 && lines > last->nLines / last->nStripNum) {
            last->bClosed = 1;
            return true;
        }
    }
    if (static_cast<int64_t>(last->nLines) + lines > jpgcrop::kMaxPieceLines) {
        last->bClosed = 1;
        return true;
    }
    return false;
}

// The header of a new JPEG piece: the strip's up to SOS with a DRI segment
// giving one strip's MCU count, so that each strip is one restart interval.
size_t writePieceHeader(uint8_t* out, const uint8_t* src, const StripFacts& s, bool* hasInterval) {
    const StripLayout& L = s.layout;
    const bool countFits = s.mcuCount >= 1 && s.mcuCount <= kMaxRestartMcus;
    *hasInterval = countFits;
    if (L.driValuePos == 0) {
        std::memcpy(out, src, L.sosPos);
        size_t n = L.sosPos;
        if (countFits) {
            std::memcpy(out + n, kDriSegment, 4);
            putBe16(out + n + 4, static_cast<uint32_t>(s.mcuCount));
            n += 6;
        }
        std::memcpy(out + n, src + L.sosPos, L.dataStart - L.sosPos);
        return n + (L.dataStart - L.sosPos);
    }
    std::memcpy(out, src, L.dataStart);
    // A strip of one interval gets its own MCU count as the interval: a value
    // it brought along may be larger than the strip and would misplace every
    // strip joined after it.
    if (countFits && s.stripCount <= 1) putBe16(out + L.driValuePos, static_cast<uint32_t>(s.mcuCount));
    else *hasInterval = false;
    return L.dataStart;
}

long joinJpeg(uint8_t id, JPGCROP* rec, const JoinRequest& r, bool newPiece, long* status) {
    const StripFacts& s = *r.strip;
    const StripLayout& L = s.layout;
    const int64_t need = static_cast<int64_t>(r.size) + kStripExtra;
    JPGIMAGE* piece = jpgPVLastPiece(rec->pFirst);
    if (newPiece) {
        piece = jpgPVCreateImage(id, need, nullptr);
        if (!piece) return lowMemory(need, status);
        piece->ulTablesHash = L.tablesHash;
        piece->nMcuHeight = static_cast<int32_t>(s.mcuHeight);
    } else {
        if (!jpgPVDoJpegResize(piece, need)) return lowMemory(need, status);
        if (piece->nStripNum >= 1 && piece->nLines / piece->nStripNum != s.height) piece->bClosed = 1;
    }
    uint8_t* mem = piece->pMemory;
    bool hasInterval = true;
    if (newPiece) {
        piece->nImageSize = static_cast<int32_t>(writePieceHeader(mem, r.src, s, &hasInterval));
        piece->nHeightFieldPos = static_cast<int32_t>(L.heightPos);  // the DRI goes in after SOF0
    } else {
        mem[piece->nImageSize - 1] = static_cast<uint8_t>(0xD0 + ((piece->nStripNum - 1) % 8));
    }
    // A strip that is more than one interval, or no interval, or not a whole
    // number of MCU rows ends its piece: nothing can follow it as an interval.
    if (s.mcuCount == 0 || s.mcuCount > kMaxRestartMcus || s.stripCount > 1 || !hasInterval ||
        (s.mcuHeight > 0 && s.height % s.mcuHeight != 0))
        piece->bClosed = 1;
    const size_t dataLen = L.dataEnd - L.dataStart;
    std::memcpy(mem + piece->nImageSize, r.src + L.dataStart, dataLen);
    piece->nImageSize += static_cast<int32_t>(dataLen);
    mem[piece->nImageSize++] = 0xFF;
    mem[piece->nImageSize++] = 0xD9;
    piece->nLines += static_cast<int32_t>(s.height);
    putBe16(mem + piece->nHeightFieldPos, static_cast<uint32_t>(piece->nLines));
    ++piece->nStripNum;
    return jpg::kMsgOk;
}

long joinRaw(uint8_t id, JPGCROP* rec, const JoinRequest& r, bool newPiece, long* status) {
    const int64_t step = rec->nImageWidthStep;
    const int64_t need = step * r.height;
    JPGIMAGE* piece = jpgPVLastPiece(rec->pFirst);
    if (newPiece) piece = jpgPVCreateImage(id, need, nullptr);
    else if (!jpgPVDoJpegResize(piece, need)) piece = nullptr;
    if (!piece) return lowMemory(need, status);
    const int64_t lineBytes = (r.bits * r.width + 7) / 8;
    uint8_t* dst = piece->pMemory + piece->nImageSize;
    for (long i = 0; i < r.height; ++i) std::memcpy(dst + i * step, r.src + i * r.widthStep, lineBytes);
    piece->nImageSize += static_cast<int32_t>(need);
    piece->nLines += static_cast<int32_t>(r.height);
    return jpg::kMsgOk;
}
}  // namespace

long jpgPVJoinInput(uint8_t id, JPGCROP* rec, const JoinRequest& r, long* status) {
    JLOG(kSrc, 3, "Check if need to create a new image...\n");
    const bool emptyQueue = rec->pFirst == nullptr;
    if (emptyQueue) setUpRecord(rec, r);
    const bool newPiece = emptyQueue || needsNewPiece(jpgPVLastPiece(rec->pFirst), r);
    const long msg = r.isJpeg ? joinJpeg(id, rec, r, newPiece, status) : joinRaw(id, rec, r, newPiece, status);
    if (msg != jpg::kMsgOk) return msg;
    if (newPiece) ++rec->nImageStripNum;
    rec->nImageHeight += static_cast<int32_t>(r.isJpeg ? r.strip->height : r.height);
    jpg::putStatus(status, 0);
    return jpg::kMsgOk;
}
