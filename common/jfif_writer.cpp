// KSJFIFWrite and KSJFIFFree: collect a page's JPEG strips, strip the headers
// of strips that carry their own, join the strips with restart markers and
// finally put the file header in front.
#include "jfif_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jfif_buffer.h"
#include "jfif_header.h"
#include "jfif_segment_scanner.h"
#include "jfif_writer_log.h"

namespace {

// Collects a page strip by strip behind a reserved area, then has the file header written into
// that area. KSJFIFWrite checks the record, gets a first buffer, appends the data if there are
// some, and calls JfifWriteHeader when asked. AppendData first plans which bytes of the strip to
// keep, then reserves room, joins and copies. The JFIF record carries all state between calls:
// nJFIFSize of 0 marks the first strip, and nRSTCount counts strips while nDRI is not 0. The data
// held end with an end marker after each append.
constexpr int kMaxDimension = 65535;
constexpr size_t kEndMarkerSearch = 256;  // the end marker is looked for in the data's last bytes

bool BeginsWithHeader(const BYTE* data, size_t size) {
    return size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool EndsWithEoi(const BYTE* data, size_t size) {
    return size >= 2 && data[size - 2] == 0xFF && data[size - 1] == 0xD9;
}

// What of an incoming piece is appended: [begin, end) less the removed
// ranges.
struct AppendPlan {
    size_t begin = 0;
    size_t end = 0;
    // Points into the JfifStripScan the plan was made from, which must outlive the plan.
    const JfifByteRange* removed = nullptr;
    size_t removedCount = 0;
    int64_t raisedHeight = -1;  // a later strip's claim on the page height
};

// Offset just past the first end marker in the data's last bytes (searching
// forward, never before `from`), or the data's end.
size_t EndThroughFirstEoi(const BYTE* data, size_t size, size_t from) {
    // Starting at `from` keeps a marker-like pair inside the scanned header from being taken for
    // the end.
    const size_t start = std::max(from, size > kEndMarkerSearch ? size - kEndMarkerSearch : 0);
    for (size_t i = start; i + 1 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD9) {
            return i + 2;
        }
    }
    return size;
}

// Offset of the last end marker in the data's last bytes (searching
// backwards, never before `from`), or the data's end.
size_t EndBeforeLastEoi(const BYTE* data, size_t size, size_t from) {
    const size_t start = std::max(from, size > kEndMarkerSearch ? size - kEndMarkerSearch : 0);
    for (size_t i = size; i >= start + 2; --i) {
        if (data[i - 2] == 0xFF && data[i - 1] == 0xD9) {
            return i - 2;
        }
    }
    return size;
}

uint64_t PlannedBytes(const AppendPlan& plan) {
    uint64_t bytes = plan.end - plan.begin;
    for (size_t i = 0; i < plan.removedCount; ++i) {
        // Relies on ranges that lie within [begin, end), ascend and do not overlap; otherwise the
        // unsigned count would be wrong.
        bytes -= plan.removed[i].end - plan.removed[i].begin;
    }
    return bytes;
}

// Copies the planned bytes to dest; returns the count.
uint64_t CopyPlanned(const BYTE* data, const AppendPlan& plan, BYTE* dest) {
    uint64_t written = 0;
    size_t from = plan.begin;
    // Runs once more than there are ranges, the last time for the bytes up to plan.end. With begin
    // 2, end 5000 and [2, 20) removed, it copies an empty run and then 4980 bytes.
    for (size_t i = 0; i <= plan.removedCount; ++i) {
        const size_t to = i < plan.removedCount ? plan.removed[i].begin : plan.end;
        std::memcpy(dest + written, data + from, to - from);
        written += to - from;
        if (i < plan.removedCount) {
            from = plan.removed[i].end;
        }
    }
    return written;
}

// Bytes of the kept data before `offset` (an offset inside the strip).
uint64_t KeptBefore(const AppendPlan& plan, size_t offset) {
    // Maps a strip offset to its place after the copy. A height field at 163 behind a removed [2,
    // 20) gives 163 - 2 - 18 = 143, which AdoptFirstStripHeader adds to the reserved area's size.
    uint64_t kept = offset - plan.begin;
    for (size_t i = 0; i < plan.removedCount && plan.removed[i].end <= offset; ++i) {
        kept -= plan.removed[i].end - plan.removed[i].begin;
    }
    return kept;
}

int SamplingCode(int samplingByte, int current) {
    // The high half of the byte is the horizontal factor, the low half the vertical one. A
    // combination not listed leaves the record's code as it was.
    switch (samplingByte) {
        case 0x11:
            return 0;
        case 0x21:
            return 1;
        case 0x12:
            return 2;
        case 0x22:
            return 3;
        default:
            return current;
    }
}

// The first strip's own header: what the record learns from it.
void AdoptFirstStripHeader(JFIF* p, const JfifStripScan& scan, const AppendPlan& plan) {
    p->in.nHasHeader = 1;
    if (scan.frame.bSeen) {
        p->nBitPerPixel = scan.frame.nPrecision * scan.frame.nComponents;
        p->nSampling = p->nBitPerPixel == 24 ? SamplingCode(scan.frame.nFirstSampling, p->nSampling) : 0;
        p->nWidth = scan.frame.nWidth;
        p->nHeightStrip = scan.frame.nHeight;
        // When nDRI is set, the frame height counts as that of one strip, and the page height
        // stays the caller's until later strips raise it.
        if (p->nDRI == 0) {
            p->nHeight = scan.frame.nHeight;
        }
        p->in.nHeightPos = static_cast<int>(KS_JFIF_HEADER_AREA + KeptBefore(plan, scan.frame.heightOffset));
    }
    if (scan.bRestartSeen) {
        p->in.nDRINumPos = static_cast<int>(KS_JFIF_HEADER_AREA + KeptBefore(plan, scan.restartValueOffset));
    }
    if (scan.bAdobeSeen) {
        p->nEncoderColorTransform = 1;
    }
}

int PlanFirstStrip(const BYTE* data, size_t size, JfifStripScan* scan, AppendPlan* plan) {
    if (!BeginsWithHeader(data, size)) {
        *plan = AppendPlan{0, size, nullptr, 0};
        return JTJMSG_Ok;
    }
    if (!ScanFirstStripHeader(data, size, scan)) {
        JFIF_TRACE("Error!! Wrong parameters.");
        return JTJMSG_WrongArg;
    }
    *plan = AppendPlan{2, EndThroughFirstEoi(data, size, scan->scanStop), scan->removed, scan->removedCount};
    return JTJMSG_Ok;
}

int PlanLaterStrip(const JFIF* p, const BYTE* data, size_t size, AppendPlan* plan) {
    if (!BeginsWithHeader(data, size)) {
        *plan = AppendPlan{0, size, nullptr, 0};
        return JTJMSG_Ok;
    }
    JfifStripScan scan;
    if (!ScanLaterStripHeader(data, size, &scan)) {
        JFIF_TRACE("Error!! Wrong parameters.");
        return JTJMSG_WrongArg;
    }
    *plan = AppendPlan{scan.scanStop, EndBeforeLastEoi(data, size, scan.scanStop), nullptr, 0};
    if (scan.frame.bSeen) {
        // nRSTCount strips are already held, so with 3 strips of 128 lines held and a new one of
        // 128 the page is at least 512 high.
        plan->raisedHeight = int64_t(p->in.nRSTCount) * p->nHeightStrip + scan.nLargestFrameHeight;
    }
    return JTJMSG_Ok;
}

// The held data's end marker becomes the next restart marker, or goes.
void JoinAtHeldEnd(JFIF* p) {
    BYTE* base = JfifBufferBase(p);
    const uint64_t end = JfifHeldEnd(p);
    if (p->nJFIFSize <= 2 || !EndsWithEoi(base, static_cast<size_t>(end))) {
        return;
    }
    // The first join writes D0, the eighth D7 and the ninth D0 again, the cycle decoders expect.
    // Without restart markers the two bytes are cut off, so that the compressed data run on.
    if (p->in.nRSTCount >= 1 && p->nDRI != 0) {
        base[end - 1] = static_cast<BYTE>(0xD0 + (p->in.nRSTCount - 1) % 8);
    } else {
        p->nJFIFSize -= 2;
    }
}

int AppendData(JFIF* p, const BYTE* data, size_t size) {
    const bool first = p->nJFIFSize == 0;
    JfifStripScan scan;
    AppendPlan plan;
    const int planned = first ? PlanFirstStrip(data, size, &scan, &plan) : PlanLaterStrip(p, data, size, &plan);
    if (planned != JTJMSG_Ok) {
        return planned;
    }
    const uint64_t bytes = PlannedBytes(plan);
    const uint64_t start = first ? KS_JFIF_HEADER_AREA : JfifHeldEnd(p);
    // Room is made before the strips are joined or the header's fields adopted, so a refusal comes
    // before those changes. The extra 2 bytes are for an end marker. The base is read afterwards
    // because growing may move the buffer.
    const int reserved = JfifReserve(p, start + bytes + 2);
    if (reserved != JTJMSG_Ok) {
        return reserved;
    }
    BYTE* base = JfifBufferBase(p);
    if (first) {
        std::memset(base, 0, KS_JFIF_HEADER_AREA);
        // The size includes the reserved area while strips are collected; JfifWriteHeader later
        // replaces it with the stream's own size.
        p->nJFIFSize = KS_JFIF_HEADER_AREA;
        // Just a strip with its own header is planned from 2: its SOI is left out because
        // JfifWriteHeader writes a new one.
        if (plan.begin == 2) {
            AdoptFirstStripHeader(p, scan, plan);
        }
    } else {
        JoinAtHeldEnd(p);
        if (plan.raisedHeight > p->nHeight) {
            p->nHeight = static_cast<int>(std::min<int64_t>(plan.raisedHeight, INT32_MAX));
        }
    }
    // The end is asked for again, since joining may have shortened the held data by two bytes.
    BYTE* dest = base + JfifHeldEnd(p);
    uint64_t copied = CopyPlanned(data, plan, dest);
    // The next append depends on this marker, which JoinAtHeldEnd turns into a restart marker or
    // removes.
    if (!EndsWithEoi(dest, static_cast<size_t>(copied))) {
        dest[copied++] = 0xFF;
        dest[copied++] = 0xD9;
    }
    p->nJFIFSize += static_cast<int>(copied);
    if (p->nDRI != 0) {
        ++p->in.nRSTCount;
    }
    return JTJMSG_Ok;
}

int Finish(int result) {
    JFIF_TRACE("ret = %d", result);
    return result;
}

}  // namespace

extern "C" int KSJFIFWrite(JFIF* pJFIF, BYTE* pData, int nSize, int nWriteHeader) {
    JFIF_TRACE("In");
    JFIF_TRACE("pJFIF = %p", static_cast<void*>(pJFIF));
    JFIF_TRACE("pData = %p", static_cast<void*>(pData));
    JFIF_TRACE("nSize = %d", nSize);
    JFIF_TRACE("nWriteHeader = %d", nWriteHeader);
    if (pJFIF == nullptr || nWriteHeader < 0) {
        JFIF_TRACE("Error!! Wrong parameters.");
        return Finish(JTJMSG_WrongArg);
    }
    JFIF_TRACE("nWidth = %d", pJFIF->nWidth);
    JFIF_TRACE("nHeight = %d", pJFIF->nHeight);
    JFIF_TRACE("nDRI = %d", pJFIF->nDRI);
    // Data may be absent: such a call can add the header to strips already held, or just set up
    // the first buffer.
    const bool hasData = pData != nullptr && nSize >= 1;
    const bool holdsData = pJFIF->pJFIF != nullptr && pJFIF->nJFIFSize >= 1;
    if (!holdsData && !hasData && nWriteHeader != 0) {
        JFIF_TRACE("Error!! Wrong calling sequence.");
        return Finish(JTJMSG_WrongCallingSequence);
    }
    if (pJFIF->nWidth < 0 || pJFIF->nWidth > kMaxDimension || pJFIF->nHeight < 0 ||
        pJFIF->nHeight > kMaxDimension) {
        JFIF_TRACE("Error!! Wrong parameters.");
        return Finish(JTJMSG_WrongArg);
    }
    // -1 passes as a request to work out the interval, which ResolveInterval does from the strip
    // height when the header is written.
    if (pJFIF->nDRI < -1 || pJFIF->nDRI > kMaxDimension) {
        JFIF_TRACE("Error!! Invalid MCU count number.");
        return Finish(JTJMSG_InvalidMCUCount);
    }
    int result = JfifAllocateFirst(pJFIF, hasData ? nSize : 0);
    if (result == JTJMSG_Ok && hasData) {
        result = AppendData(pJFIF, pData, static_cast<size_t>(nSize));
    }
    if (result == JTJMSG_Ok && nWriteHeader != 0) {
        result = JfifWriteHeader(pJFIF);
    }
    return Finish(result);
}

extern "C" void KSJFIFFree(JFIF* pJFIF) {
    JFIF_TRACE("In");
    if (pJFIF == nullptr) {
        return;
    }
    // pJFIF may point inside the allocation once the header is written, so pJFIFMem is what gets
    // freed; it is null for a caller's buffer, which is left alone. Clearing the record also drops
    // its dimensions and table pointers, so fill it again before reuse.
    std::free(pJFIF->in.pJFIFMem);
    std::memset(pJFIF, 0, sizeof(*pJFIF));
}
