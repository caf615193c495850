// The Exif APP1 segment with the Software and Artist texts (big-endian TIFF,
// IFD0 at offset 8, every value stored in the value area).
#include <cstring>

#include "../runtime/debug_log.h"
#include "byte_order.h"
#include "encoder.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";
constexpr size_t kFieldSize = 256;
const uint16_t kTags[2] = {0x0131, 0x013B};  // Software, Artist

size_t textLength(const uint8_t* field) {
    size_t n = 0;
    while (n < kFieldSize && field[n]) ++n;
    return n;
}
}  // namespace

uint32_t jpgExifApp1Size(const uint8_t* record) {
    uint32_t entries = 0, values = 0;
    for (int i = 0; i < 2; ++i) {
        const size_t n = textLength(record + i * kFieldSize);
        if (n) {
            ++entries;
            values += static_cast<uint32_t>(n + 1);
        }
    }
    return 2 + 22 + 12 * entries + values;
}

long jpgWriteEXIFAPP1(const uint8_t* record, uint8_t* b, uint32_t* position) {
    if (!record || !b || !position) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    size_t len[2];
    uint32_t entries = 0, values = 0;
    for (int i = 0; i < 2; ++i) {
        len[i] = textLength(record + i * kFieldSize);
        if (len[i]) {
            ++entries;
            values += static_cast<uint32_t>(len[i] + 1);
        }
    }
    uint32_t& p = *position;
    b[p++] = 0xFF;
    b[p++] = 0xE1;
    jpgPutWord_LittleEndian(22 + 12 * entries + values, b, &p);
    static const uint8_t head[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8};
    std::memcpy(b + p, head, sizeof head);
    p += sizeof head;
    jpgPutWord_LittleEndian(entries, b, &p);
    // Value area: after the header (8), the count (2), the entries and the
    // next-IFD field (4), counted from the TIFF header.
    uint32_t offset = 8 + 2 + 12 * entries + 4;
    for (int i = 0; i < 2; ++i) {
        if (!len[i]) continue;
        jpgPutWord_LittleEndian(kTags[i], b, &p);
        jpgPutWord_LittleEndian(2, b, &p);
        jpgPutDWord_LittleEndian(static_cast<uint32_t>(len[i] + 1), b, &p);
        jpgPutDWord_LittleEndian(offset, b, &p);
        offset += static_cast<uint32_t>(len[i] + 1);
    }
    jpgPutDWord_LittleEndian(0, b, &p);
    for (int i = 0; i < 2; ++i) {
        if (!len[i]) continue;
        std::memcpy(b + p, record + i * kFieldSize, len[i]);
        p += static_cast<uint32_t>(len[i]);
        b[p++] = 0;
    }
    return 1;
}
