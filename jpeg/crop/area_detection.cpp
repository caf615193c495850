// Content pixels differ from the background of their column (estimated
// from the top of the page) or from the pixel t lines below them.
#include "area_detection.h"

#include <cstdlib>
#include <new>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "crop_types.h"

namespace {
using jpgcrop::kSrc;
constexpr int kFlatVariance = 140;
constexpr int kBandsAgree = 23;
constexpr int kUsableColumn = 23;
constexpr int kBackgroundDiff = 40;
constexpr int kVerticalDiff = 20;

struct Resolution {
    long maxRes;
    long t;
    double u;
};
// Must stay in ascending order, as detectionConstants takes the first row whose limit is not
// exceeded: 300 gives t = 3 and u = 2.4.
constexpr Resolution kConstants[] = {{150, 1, 0.8}, {400, 3, 2.4}, {0x7FFFFFFF, 5, 4.0}};

struct GreyReader {
    long channels;
    int32_t p[4];
    int operator()(const uint8_t* px) const {
        if (channels == 1) return px[0];
        // The weights add up to 4, so the shift brings the sum back to 0..255. Single-channel
        // input returns earlier and never uses p.
        return (px[p[0]] + 2 * px[p[1]] + px[p[2]]) >> 2;
    }
};

struct Band {
    long mean = 0, variance = 0;
    bool flat = false;
};

// Mean and variance of the columns [from, to), both rounded to nearest. The sums are 64 bits wide
// so that wide pages cannot overflow them.
Band bandStats(const int32_t* bg, long from, long to) {
    Band b;
    const long n = to - from;
    if (n <= 0) {
        b.flat = true;
        return b;
    }
    int64_t sum = 0;
    for (long x = from; x < to; ++x) sum += bg[x];
    b.mean = static_cast<long>((sum + n / 2) / n);
    int64_t sq = 0;
    for (long x = from; x < to; ++x) sq += int64_t(bg[x] - b.mean) * (bg[x] - b.mean);
    b.variance = static_cast<long>((sq + n / 2) / n);
    b.flat = b.variance < kFlatVariance;
    return b;
}

// First averages the top lines of each column, then marks columns that stray from a reference
// level taken from two bands of the page.
void estimateBackground(const uint8_t* strip, const GreyReader& grey, long w, long bpl, long rows, long k,
                        long xRes, int32_t* bg) {
    const long kk = k < rows ? k : rows;
    for (long x = 0; x < w; ++x) {
        int32_t sum = 0;
        for (long i = 0; i < kk; ++i) sum += grey(strip + i * bpl + x * grey.channels);
        bg[x] = (sum + kk / 2) / kk;
    }
    // Leaves out 0.8 inch at either edge and 0.6 inch on either side of the middle. At 300 dpi and
    // 2480 columns the bands are [240, 1060) and [1420, 2240); a page of 1320 columns or fewer
    // keeps all its estimates.
    const long a = static_cast<long>(0.8 * xRes + 0.5), b = static_cast<long>(0.6 * xRes + 0.5), half = w >> 1;
    if (!(4 * a + 2 * b < w)) return;
    const Band left = bandStats(bg, a, half - b), right = bandStats(bg, half + b, w - a);
    long ref = 0;
    bool haveRef = true;
    // Two flat bands are averaged only if they agree: 200 and 210 give 205, but 200 and 230 give
    // the left value, 200.
    if (left.flat && right.flat) ref = std::abs(left.mean - right.mean) <= kBandsAgree ? (left.mean + right.mean) >> 1 : left.mean;
    else if (left.flat) ref = left.mean;
    else if (right.flat) ref = right.mean;
    else haveRef = false;
    // With no flat band there is nothing to judge the columns by, so all estimates stay in use.
    if (!haveRef) return;
    // Grey levels are 0..255, so -1 is free to mean "no usable background", and
    // jpgPositionHistogram tests for it.
    for (long x = 0; x < w; ++x)
        if (std::abs(bg[x] - ref) > kUsableColumn) bg[x] = -1;
}
}  // namespace

void detectionConstants(long yRes, long* t, double* u) {
    for (const Resolution& r : kConstants)
        if (yRes <= r.maxRes) {
            *t = r.t;
            *u = r.u;
            return;
        }
}

bool DetectionCounters::allocate(long width, long height) {
    width_ = width;
    height_ = height;
    try {
        // Holds columns, rows and background in that order, with 16 zeros at each end and 32
        // between arrays: 16 + 32 + 32 + 16 = 96. jpgGetPosition reads t entries beyond both ends
        // of its counters, so the guards must stay zero and no narrower than t.
        block_.assign(static_cast<size_t>(height + 2 * width + 96), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Adds one strip to the page's counters, which must start at zero. The background is estimated
// only when y0 is 0 and read by later strips, so the first strip comes first and the same array is
// passed each time.
int jpgPositionHistogram(const uint8_t* strip, long bitsPerSample, long channels, long channelSeq, long width,
                         long pageHeight, long bytesPerLine, long xRes, long yRes, long y0, long lines, long t,
                         int32_t* columns, int32_t* rows, int32_t* background) {
    JLOG(kSrc, 4, "In\n");
    if (y0 >= pageHeight - t) {
        JLOG(kSrc, 4, "MSGOut: %d\n", 1);
        return 1;
    }
    if (!strip || bitsPerSample != 8 || (channels != 1 && channels != 3 && channels != 4) || width < 1 ||
        pageHeight < 1 || bytesPerLine < channels * width || xRes < 1 || yRes < 1 || y0 < 0 || lines < 1 ||
        t < 1 || t >= lines || !columns || !rows) {
        JLOG(kSrc, 4, "MSGOut: %d\n", -2);
        return -2;
    }
    const long k = static_cast<long>(0.05 * yRes + 0.5);
    const bool useBg = background && k > 0;
    GreyReader grey{channels, {0, 1, 2, 0}};
    if (channels > 1 && jpgGetRGBChannelSequence(static_cast<int>(channels), static_cast<uint32_t>(channelSeq), grey.p) != 1) {
        JLOG(kSrc, 4, "MSGOut: %d\n", -2);
        return -2;
    }
    const long rowsHere = y0 + lines > pageHeight ? pageHeight - y0 : lines;
    if (y0 == 0 && useBg) estimateBackground(strip, grey, width, bytesPerLine, rowsHere, k, xRes, background);
    for (long i = 0; i < rowsHere; ++i) {
        // The last t lines of the strip have no partner line in the buffer, so only the background
        // test can count them.
        const bool vertical = i < rowsHere - t;
        if (!vertical && !useBg) continue;
        const uint8_t* p = strip + i * bytesPerLine;
        const uint8_t* q = strip + (i + t) * bytesPerLine;
        for (long x = 0; x < width; ++x) {
            const int g = grey(p + x * channels);
            // A pixel counts once even if both tests would accept it, since the second is tried
            // only when the first fails.
            bool content = useBg && background[x] != -1 && std::abs(background[x] - g) >= kBackgroundDiff;
            if (!content && vertical) content = std::abs(grey(q + x * channels) - g) >= kVerticalDiff;
            if (content) {
                ++columns[x];
                ++rows[y0 + i];
            }
        }
    }
    JLOG(kSrc, 4, "MSGOut: %d\n", 1);
    return 1;
}

int jpgGetPosition(const int32_t* counters, long n, long t, long threshold, long minSpan, long* first, long* end) {
    JLOG(kSrc, 4, "In\n");
    if (!counters || n < 1 || t < 0 || threshold < 0 || minSpan < 1 || !first || !end) {
        if (first) *first = 0;
        if (end) *end = n;
        JLOG(kSrc, 4, "MSGOut: %d\n", -2);
        return -2;
    }
    long lo = -1, hi = -1;
    int64_t window = 0;
    // Loads the window with all but its leading entry; the loop adds i + t before the test and
    // drops i - t after it, so each test sees 2t + 1 counters. With t = 1, counters 0 0 5 5 0 and
    // threshold 10 the result is first 2, end 4.
    for (long i = -t; i < t; ++i) window += counters[i];  // guards read as zero
    for (long i = 0; i < n; ++i) {
        window += counters[i + t];
        if (window >= threshold) {
            if (lo < 0) lo = i;
            hi = i;
        }
        window -= counters[i - t];
    }
    *first = lo < 0 ? 0 : lo;
    *end = lo < 0 ? n : hi + 1;
    // A span that is too short is taken as a false find and replaced by the full range.
    if (*end - *first < minSpan) {
        *first = 0;
        *end = n;
    }
    JLOG(kSrc, 4, "nPos1=%ld, nPos2=%ld\n", *first, *end);
    JLOG(kSrc, 4, "MSGOut: %d\n", 1);
    return 1;
}
