// Marker walk over a strip's header (ITU-T T.81 B.1.1.2 segment syntax).
#include "strip_layout.h"

namespace {
constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOF0 = 0xC0, kDHT = 0xC4, kDQT = 0xDB, kDRI = 0xDD,
                  kSOS = 0xDA, kTEM = 0x01, kRST0 = 0xD0, kRST7 = 0xD7;
constexpr uint64_t kFnvOffset = 1469598103934665603ull, kFnvPrime = 1099511628211ull;

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Each byte is XORed in before the multiply, so the result depends on byte order: the same tables
// in another sequence give another fingerprint.
void hashBytes(uint64_t* h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) *h = (*h ^ p[i]) * kFnvPrime;
}

// The frame header enters the fingerprint without its height field, which
// differs between strips of one page.
void hashFrame(uint64_t* h, const uint8_t* seg, size_t len) {
    // The first five bytes are marker, length and precision; bytes 5 and 6 hold the height, and
    // hashing resumes at the width in byte 7.
    hashBytes(h, seg, 5);
    if (len > 7) hashBytes(h, seg + 7, len - 7);
}

bool readFrame(const uint8_t* seg, size_t segLen, StripLayout* out) {
    if (segLen < 2 + 6) return false;
    // Skips marker and length, so p[0] is the precision, p[1] and p[3] start the height and width,
    // p[5] is the component count and p[7] the first component's sampling, for instance 0x22 for
    // 2x2.
    const uint8_t* p = seg + 4;
    if (p[0] != 8) return false;
    out->height = be16(p + 1);
    out->width = be16(p + 3);
    out->components = p[5];
    if (out->components == 0 || segLen < 2 + 6 + 3 * size_t(out->components)) return false;
    out->lumaSampling = p[7];
    return true;
}

// The data end is the last EOI of the strip; without one, its end.
size_t findDataEnd(const uint8_t* data, size_t start, size_t size) {
    // Scans backwards, so bytes after the last EOI are left out too. With size 1000 and the EOI at
    // 998, the first test matches and 998 is returned. The lower bound keeps the pair from
    // starting before the scan data.
    for (size_t k = size; k >= start + 2; --k)
        if (data[k - 2] == 0xFF && data[k - 1] == kEOI) return k - 2;
    return size;
}
}  // namespace

// The output is reset once the SOI check passes and filled during the walk, so after a false
// return it may hold partial values and must not be used.
bool parseStripLayout(const uint8_t* data, size_t size, size_t maxSosOffset, StripLayout* out) {
    if (!data || !out || size < 4 || data[0] != 0xFF || data[1] != kSOI) return false;
    *out = StripLayout{};
    out->tablesHash = kFnvOffset;
    bool haveFrame = false;
    size_t pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) return false;
        if (data[pos + 1] == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == kTEM || (marker >= kRST0 && marker <= kRST7)) {
            pos += 2;
            continue;
        }
        if (marker == kSOI || marker == kEOI || pos + 4 > size) return false;
        // The length counts its own two bytes but not the marker. A segment at 20 with length 67
        // therefore ends at 89, where the next marker must start.
        const size_t len = be16(data + pos + 2);
        if (len < 2 || pos + 2 + len > size) return false;
        const uint8_t* seg = data + pos;
        switch (marker) {
        case kSOF0:
            if (haveFrame || !readFrame(seg, len + 2, out)) return false;
            haveFrame = true;
            out->heightPos = pos + kSofHeightOffset;
            hashFrame(&out->tablesHash, seg, len + 2);
            break;
        case kDRI:
            if (len != 4) return false;
            out->driValuePos = pos + 4;
            // The restart interval stays out of the fingerprint and is reported on its own, so
            // strips differing only in it still hash alike. A later DRI replaces an earlier one.
            out->driValue = be16(data + pos + 4);
            break;
        case kDQT:
        case kDHT:
            hashBytes(&out->tablesHash, seg, len + 2);
            break;
        case kSOS:
            if (!haveFrame || pos >= maxSosOffset) return false;
            hashBytes(&out->tablesHash, seg, len + 2);
            out->sosPos = pos;
            out->dataStart = pos + 2 + len;
            out->dataEnd = findDataEnd(data, out->dataStart, size);
            return out->dataStart <= out->dataEnd;
        // 0xC4, 0xC8 and 0xCC lie in the frame marker range but are not frame headers, hence the
        // exceptions. Application data, comments and other segments are skipped without entering
        // the fingerprint.
        default:
            // Other frame kinds (progressive, lossless, arithmetic) cannot be
            // joined as baseline restart intervals.
            if (marker >= 0xC1 && marker <= 0xCF && marker != kDHT && marker != 0xC8 && marker != 0xCC)
                return false;
            break;
        }
        pos += 2 + len;
    }
    return false;
}
