/*
 * Turns the device's white and dark sample lines into one dark value and one gain per column.
 * Parse the format first and go on only when calibrationFormatProblem returns null, since the
 * later steps size their buffers from it. Each read of lines then goes through
 * calibrationColumnMeans, and buildCalibrationBlock joins the white and dark means into the block
 * to send. No state is kept between calls; the CalibrationFormat carries all that the steps share.
 */
#include "protocol/doc_scanner_calibration.h"

#include <algorithm>

#include "device/line_helpers.h"

namespace ksmfp {

namespace {

constexpr std::size_t kRequestedAt = 4, kSampleSizeAt = 6, kLinesAt = 7, kFlagsAt = 9, kPixelsAt = 10,
                      kTargetsAt = 13;
constexpr std::uint8_t kFlagPlanes = 0x01, kFlagDark = 0x02, kFlagColour = 0x08;
// The transfer length of a command block has three bytes.
constexpr std::uint64_t kMaxTransfer = 0xFFFFFF;

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }

// Low byte first, unlike the big-endian format fields: 0x1234 is stored as 34 12.
void putWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Target x 1.0 / level, the level taken as at least 1, kept to the gain range.
std::uint32_t gainOf(std::uint32_t target, std::uint32_t white, std::uint32_t dark) {
    // Taking 1 when white does not exceed dark avoids both an unsigned wrap and a division by
    // zero.
    const std::uint64_t level = white > dark ? white - dark : 1;
    // Target 200, white 180 and dark 20 give 200 * 16384 / 160 = 20480, a gain of 1.25. The
    // product is formed in 64 bits because a 16-bit target times 16384 can nearly fill 32.
    const std::uint64_t g = std::uint64_t(target) * kUnitGain / level;
    // The lower bound is 1.0, so a column brighter than its target is not dimmed; the upper bound
    // still fits a 16-bit word.
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(g, kUnitGain, kMaxGain));
}

}  // namespace

CalibrationFormat parseCalibrationFormat(const std::uint8_t format[kCalibrationFormatSize], bool colourWindow) {
    CalibrationFormat f;
    f.requested = format[kRequestedAt] == 1;
    f.bytesPerSample = format[kSampleSizeAt];
    f.lines = format[kLinesAt];
    f.darkLines = format[kFlagsAt] & kFlagDark;
    f.colour = colourWindow || (format[kFlagsAt] & kFlagColour);
    f.planes = format[kFlagsAt] & kFlagPlanes;
    f.pixels = be16(format + kPixelsAt);
    for (int c = 0; c < 3; ++c) f.target[c] = be16(format + kTargetsAt + 2 * c);
    return f;
}

const char* calibrationFormatProblem(const CalibrationFormat& f) {
    if (f.bytesPerSample != 1 && f.bytesPerSample != 2) return "bytes per sample";
    // rows() divides by three for colour, so two colour lines give 0 rows and are refused here.
    if (f.pixels == 0 || f.rows() == 0) return "no samples";
    // The block holds two 16-bit words per column, hence 4 bytes each. Both directions, the lines
    // read and the block sent, must fit.
    if (f.linesSize() > kMaxTransfer || kCalibrationBlockHead + 4 * f.columns() > kMaxTransfer) return "too large";
    return nullptr;
}

// Reorders the caller's array. For n = 16 it drops 2 values at each end and averages the middle
// 12; below 8 nothing is dropped.
std::uint32_t BubbleSort(std::uint8_t* values, std::uint32_t n) {
    std::sort(values, values + n);
    const std::uint32_t drop = n / 8;
    // Holds only for n = 0 and keeps the division below from dividing by zero.
    if (n <= 2 * drop) return 0;
    std::uint64_t sum = 0;
    for (std::uint32_t i = drop; i < n - drop; ++i) sum += values[i];
    return static_cast<std::uint32_t>(sum / (n - 2 * drop));
}

std::vector<std::uint32_t> calibrationColumnMeans(const std::vector<std::uint8_t>& lines, const CalibrationFormat& f) {
    const std::uint64_t columns = f.columns();
    const std::uint32_t rows = f.rows();
    const std::uint32_t high = f.bytesPerSample - 1;  // the high byte comes last
    std::vector<std::uint32_t> means(columns, 0);
    std::vector<std::uint8_t> column(rows);
    for (std::uint64_t j = 0; j < columns; ++j) {
        for (std::uint32_t k = 0; k < rows; ++k) {
            // With 6 columns of 2-byte samples, row 1 and column 2 lie at 5 + (1 * 6 + 2) * 2 + 1
            // = 22.
            const std::uint64_t at = kCalibrationLinesHead + (k * columns + j) * f.bytesPerSample + high;
            // Samples missing from a short read count as 0 and pull the mean down, instead of
            // being read past the end.
            column[k] = at < lines.size() ? lines[at] : 0;
        }
        // Sorting in place is harmless here: the buffer is refilled for the next column.
        means[j] = BubbleSort(column.data(), rows);
    }
    return means;
}

std::vector<std::uint8_t> buildCalibrationBlock(const std::vector<std::uint32_t>& white,
                                                const std::vector<std::uint32_t>& dark, const CalibrationFormat& f,
                                                unsigned greyTarget) {
    const std::uint64_t columns = f.columns();
    std::vector<std::uint16_t> darkWords(columns), gains(columns);
    for (std::uint64_t j = 0; j < columns; ++j) {
        // An empty dark vector is allowed and counts as dark level 0 in every column.
        const std::uint32_t d = j < dark.size() ? dark[j] : 0;
        const std::uint32_t w = j < white.size() ? white[j] : 0;
        // j % 3 picks the colour only while samples are interleaved, so gains are worked out
        // before the planes are separated below. A grey target above 2 is taken as 2.
        const std::uint32_t target = f.target[f.colour ? j % 3 : std::min(greyTarget, 2u)];
        darkWords[j] = static_cast<std::uint16_t>(d);
        gains[j] = static_cast<std::uint16_t>(gainOf(target, w, d));
    }
    // The samples come interleaved; a device that takes colour plane by
    // plane gets all red values, then all green, then all blue.
    if (f.colour && f.planes) {
        UnpackWORD(darkWords.data(), 2 * columns, f.pixels);
        UnpackWORD(gains.data(), 2 * columns, f.pixels);
    }
    const std::uint64_t length = kCalibrationBlockHead + 4 * columns;
    std::vector<std::uint8_t> block(kCalibrationBlockHead, 0);
    // For 1000 grey columns the length is 7 + 4000 = 4007, or 0x0FA7, and this byte is 0x0F.
    block[6] = static_cast<std::uint8_t>(length >> 8);
    block.reserve(length);
    for (std::uint16_t v : darkWords) putWord(block, v);
    for (std::uint16_t v : gains) putWord(block, v);
    return block;
}

}  // namespace ksmfp
