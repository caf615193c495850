// Header construction: the device's own header completed with the writer's
// segments, a full baseline header from the record's fields, or the JBIG
// image header for one-bit pages.
#include "jfif_header.h"

#include <cstring>

#include "jfif_buffer.h"
#include "jfif_tables.h"
#include "jfif_writer_log.h"

namespace {

// Turns collected page data into a finished stream by writing the header into the reserved area so
// that it ends exactly where the data begin. JfifWriteHeader checks the record and picks a
// builder: one wraps the header kept from the first strip, one builds a colour or grey header, one
// a JBIG header. Each assembles segments in a ForwardBuffer, places them with a BackwardWriter and
// ends in Finish, which sets pJFIF and nJFIFSize. Data must have been appended first, with pJFIF
// still at the buffer's start.
constexpr size_t kHeaderArea = KS_JFIF_HEADER_AREA;
constexpr int kMaxDimension = 65535;

// Fills the reserved area from its end towards its start.
class BackwardWriter {
public:
    BackwardWriter(BYTE* base, size_t end) : m_base(base), m_pos(end) {}
    // Blocks must be put in reverse stream order, since each one lands in front of the last. There
    // is no bounds check, so the total must not exceed the starting end.
    void Put(const BYTE* bytes, size_t count) {
        m_pos -= count;
        std::memcpy(m_base + m_pos, bytes, count);
    }
    size_t Position() const { return m_pos; }

private:
    BYTE* m_base;
    size_t m_pos;
};

// Assembles a segment sequence front to back before it is placed.
class ForwardBuffer {
public:
    // The capacity is not checked here. The longest sequence, a colour header, takes 2 + 18 + 138
    // + 19 + 432 + 6 + 14 = 629 bytes plus the comment segment; weigh a new segment against
    // kHeaderArea.
    void Put(const BYTE* bytes, size_t count) {
        std::memcpy(m_bytes + m_size, bytes, count);
        m_size += count;
    }
    void PutByte(BYTE b) { m_bytes[m_size++] = b; }
    void PutWord(int v) {
        PutByte(static_cast<BYTE>((v >> 8) & 0xFF));
        PutByte(static_cast<BYTE>(v & 0xFF));
    }
    BYTE* At(size_t offset) { return m_bytes + offset; }
    const BYTE* Data() const { return m_bytes; }
    size_t Size() const { return m_size; }

private:
    BYTE m_bytes[kHeaderArea] = {};
    size_t m_size = 0;
};

void PutSoi(ForwardBuffer& b) {
    const BYTE soi[2] = {0xFF, 0xD8};
    b.Put(soi, 2);
}

void PutApplicationSegment(ForwardBuffer& b, const JFIF* p) {
    // This APP14 segment replaces the JFIF one. Its last byte, transform 0, tells decoders that
    // the components were stored without a YCbCr conversion.
    if (p->nEncoderColorTransform == 1) {
        const BYTE adobe[16] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0};
        b.Put(adobe, sizeof(adobe));
        return;
    }
    const BYTE jfif[11] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x00};
    b.Put(jfif, sizeof(jfif));
    b.PutByte(0x01);  // dots per inch
    b.PutWord(p->nResolutionX);
    b.PutWord(p->nResolutionY);
    b.PutWord(0);  // no thumbnail
}

void PutComment(ForwardBuffer& b) {
    // The length counts its own two bytes and its high byte is fixed at 0, so the text can have at
    // most 253 bytes.
    const BYTE com[4] = {0xFF, 0xFE, 0x00, static_cast<BYTE>(kJfifIdentificationLength + 2)};
    b.Put(com, sizeof(com));
    b.Put(reinterpret_cast<const BYTE*>(JfifIdentificationText()), kJfifIdentificationLength);
}

void PutRestartInterval(ForwardBuffer& b, int interval) {
    const BYTE dri[4] = {0xFF, 0xDD, 0x00, 0x04};
    b.Put(dri, sizeof(dri));
    b.PutWord(interval);
}

void PutQuantTable(ForwardBuffer& b, int id, const BYTE* table, bool zigzagSorted) {
    const BYTE dqt[5] = {0xFF, 0xDB, 0x00, 0x43, static_cast<BYTE>(id)};
    b.Put(dqt, sizeof(dqt));
    for (int i = 0; i < 64; ++i) {
        // The stream wants zigzag order: from a natural-order table, position 2 takes entry 8, the
        // first of the second row.
        b.PutByte(zigzagSorted ? table[i] : table[ZzToOrg[i]]);
    }
}

const BYTE* ColourFrameTemplate(int sampling) {
    static const BYTE* const kTemplates[4] = {StartOfFrame444, StartOfFrame4V2V2, StartOfFrame4H2H2,
                                              StartOfFrame411};
    return sampling >= 0 && sampling <= 3 ? kTemplates[sampling] : nullptr;
}

// The interval for the stream's restart markers: the record's positive value,
// or the MCU count of one strip when the record asks for it. Values below 1
// mean no interval could be had.
int ResolveInterval(JFIF* p) {
    if (p->nHeightStrip >= 1) {
        int interval = 0;
        // The result code can be ignored: a failure yields 0 or a value above 65535, both refused
        // below, and nDRI keeps what it had. A 24-bit strip 1700 wide and 16 high with sampling 3
        // gives 107 MCUs across times 1 row, so 107.
        KSJFIFGetDRI(p->nSampling, p->nBitPerPixel, p->nWidth, p->nHeightStrip, &interval);
        if (interval > 0 && interval <= kMaxDimension) {
            p->nDRI = interval;
        }
    }
    return p->nDRI;
}

// Restart markers lie between the strips; without a usable interval a
// decoder could not find its way through them.
bool RestartMarkersNeedInterval(const JFIF* p) {
    // The count is of strips, so 2 is the first value at which two strips have been joined.
    return p->in.nRSTCount >= 2;
}

void Finish(JFIF* p, size_t headerStart, uint64_t dataEnd) {
    BYTE* base = JfifBufferBase(p);
    const uint64_t size = dataEnd - headerStart;
    // In a caller's buffer the stream has to start at the first byte, so header and data slide
    // down together; the ranges can overlap, hence memmove. In the writer's allocation nothing
    // moves and pJFIF ends up pointing inside it.
    if (p->in.pJFIFMem == nullptr) {
        std::memmove(base, base + headerStart, static_cast<size_t>(size));
        headerStart = 0;
    }
    p->pJFIF = base + headerStart;
    p->nJFIFSize = static_cast<int>(size);
}

int HeaderAroundDeviceHeader(JFIF* p, uint64_t held) {
    BYTE* base = JfifBufferBase(p);
    const uint64_t heightPos = uint64_t(p->in.nHeightPos);
    const uint64_t driPos = uint64_t(p->in.nDRINumPos);
    // Both positions count from the buffer's start, and 0 means the field is absent. Each two-byte
    // field must lie within the held data before it is touched.
    if ((p->in.nHeightPos > 0 && heightPos + 2 > held) || (p->in.nDRINumPos > 0 && driPos + 2 > held)) {
        JFIF_TRACE("Error!! Wrong calling sequence.");
        return JTJMSG_WrongCallingSequence;
    }
    ForwardBuffer tail;  // restart interval placed right before the kept header
    bool writeKeptInterval = false;
    if (p->nDRI != 0 && p->in.nRSTCount >= 2) {
        const bool kept = p->in.nDRINumPos > 0;
        // An interval the device filled in is left alone, a zero one is overwritten in place, and
        // a missing segment is added in front.
        if (!kept || (base[driPos] == 0 && base[driPos + 1] == 0)) {
            if (ResolveInterval(p) < 1) {
                JFIF_TRACE("Error!! Invalid MCU count number.");
                return JTJMSG_InvalidMCUCount;
            }
            if (kept) {
                writeKeptInterval = true;
            } else {
                PutRestartInterval(tail, p->nDRI);
            }
        }
    }
    ForwardBuffer head;
    PutSoi(head);
    PutApplicationSegment(head, p);
    PutComment(head);
    // All checks passed: from here the header is written.
    if (p->nHeight > 0 && p->in.nHeightPos > 0) {
        PutWordBuffer(static_cast<WORD>(p->nHeight), base + heightPos);
    }
    if (writeKeptInterval) {
        PutWordBuffer(static_cast<WORD>(p->nDRI), base + driPos);
    }
    BackwardWriter w(base, kHeaderArea);
    w.Put(tail.Data(), tail.Size());
    w.Put(head.Data(), head.Size());
    Finish(p, w.Position(), held);
    return JTJMSG_Ok;
}

int BuiltHeader(JFIF* p, uint64_t held) {
    const bool colour = p->nBitPerPixel == 24;
    const BYTE* frame = colour ? ColourFrameTemplate(p->nSampling) : StartOfFrameMonochrome;
    if (frame == nullptr || p->pLumaTable == nullptr) {
        JFIF_TRACE("Error!! Wrong parameters.");
        return JTJMSG_WrongArg;
    }
    int interval = 0;
    if (p->nDRI != 0) {
        interval = ResolveInterval(p);
        // A single strip has no joins, so an unknown interval just leaves out the restart segment.
        if (interval < 1 && RestartMarkersNeedInterval(p)) {
            JFIF_TRACE("Error!! Invalid MCU count number.");
            return JTJMSG_InvalidMCUCount;
        }
    }
    ForwardBuffer b;
    PutSoi(b);
    PutApplicationSegment(b, p);
    PutComment(b);
    const bool zigzag = p->nIsZigzagSorted != 0;
    PutQuantTable(b, 0, p->pLumaTable, zigzag);
    if (colour && p->pChromaTable != nullptr) {
        PutQuantTable(b, 1, p->pChromaTable, zigzag);
    }
    const size_t frameStart = b.Size();
    b.Put(frame, colour ? sizeof(StartOfFrame444) : sizeof(StartOfFrameMonochrome));
    PutWordBuffer(static_cast<WORD>(p->nHeight), b.At(frameStart + kFrameHeightOffset));
    PutWordBuffer(static_cast<WORD>(p->nWidth), b.At(frameStart + kFrameWidthOffset));
    b.Put(HuffmanStuff, colour ? kHuffmanColourBytes : kHuffmanGreyBytes);
    if (interval >= 1) {
        PutRestartInterval(b, interval);
    }
    if (colour) {
        b.Put(StartOfScanColour, sizeof(StartOfScanColour));
    } else {
        b.Put(StartOfScanGrey, sizeof(StartOfScanGrey));
    }
    BackwardWriter w(JfifBufferBase(p), kHeaderArea);
    w.Put(b.Data(), b.Size());
    Finish(p, w.Position(), held);
    return JTJMSG_Ok;
}

// One-bit pages are JBIG: the 20-byte image header replaces the end marker.
int JbigHeader(JFIF* p, uint64_t held) {
    BYTE* base = JfifBufferBase(p);
    // AppendData closes the data with FF D9 for every page type. The bound makes sure the two
    // bytes tested are data and not part of the reserved area.
    if (held >= kHeaderArea + 2 && base[held - 2] == 0xFF && base[held - 1] == 0xD9) {
        held -= 2;
    }
    ForwardBuffer b;
    const BYTE start[4] = {0, 0, 1, 0};  // DL, D, P, reserved
    b.Put(start, sizeof(start));
    const uint32_t dims[3] = {uint32_t(p->nWidth), uint32_t(p->nHeight), 128};  // XD, YD, L0
    for (uint32_t v : dims) {
        // Two 16-bit words make one big-endian 32-bit field: a height of 3300 becomes 00 00 0C E4.
        b.PutWord(static_cast<int>(v >> 16));
        b.PutWord(static_cast<int>(v & 0xFFFF));
    }
    const BYTE tail[4] = {16, 0, 0, 0x40};  // MX, MY, order, options
    b.Put(tail, sizeof(tail));
    BackwardWriter w(base, kHeaderArea);
    w.Put(b.Data(), b.Size());
    Finish(p, w.Position(), held);
    return JTJMSG_Ok;
}

}  // namespace

int JfifWriteHeader(JFIF* p) {
    const uint64_t held = JfifHeldEnd(p);
    // Finish moves pJFIF off the start of the writer's own allocation, so a second header on the
    // same data is refused here.
    if (held < kHeaderArea || p->pJFIF != JfifBufferBase(p)) {
        JFIF_TRACE("Error!! Wrong calling sequence.");
        return JTJMSG_WrongCallingSequence;
    }
    // Later strips can raise the height after KSJFIFWrite has checked it.
    if (p->nHeight > kMaxDimension) {
        // A long page whose height no longer fits the 16-bit frame field.
        JFIF_TRACE("Error!! Wrong parameters.");
        return JTJMSG_WrongArg;
    }
    if (p->in.nHasHeader == 1) {
        return HeaderAroundDeviceHeader(p, held);
    }
    if (p->nBitPerPixel == 8 || p->nBitPerPixel == 24) {
        return BuiltHeader(p, held);
    }
    if (p->nBitPerPixel == 1) {
        return JbigHeader(p, held);
    }
    JFIF_TRACE("Error!! Wrong parameters.");
    return JTJMSG_WrongArg;
}
