// Calibration of the block-command variant after each window: the device's
// calibration format, the dark and white sample lines it sends, and the
// block of dark values and gains sent back.
//
// Calibration format (34 bytes; multi-byte values big-endian):
//   4       1 = the device asks for calibration data
//   6       bytes per sample: 1, or 2 (16-bit, low byte first)
//   7       lines of samples
//   9       flags: bit 0 the device takes the values colour by colour
//           (planes), bit 1 dark lines are to be read, bit 3 colour samples
//   10-11   pixels per line
//   13-14, 15-16, 17-18   target level of red, green and blue
// Sample lines (white and dark alike): a 5-byte head, then the lines one
// after another; colour lines hold the three samples of a pixel next to
// each other, so a colour line is three times as long and the line count
// counts each colour.
// Calibration block: bytes 0-5 zero, byte 6 the high byte of the block's
// length, then the dark values and then the gains, one 16-bit word per
// column, low byte first, in the order the device asked for.
#ifndef KSMFP_DOC_SCANNER_CALIBRATION_H
#define KSMFP_DOC_SCANNER_CALIBRATION_H

#include <cstdint>
#include <vector>

namespace ksmfp {

constexpr std::size_t kCalibrationFormatSize = 34;
constexpr std::size_t kCalibrationLinesHead = 5;
constexpr std::size_t kCalibrationBlockHead = 7;
// A gain of 1.0, and the largest gain.
constexpr std::uint32_t kUnitGain = 16384, kMaxGain = 65535;

struct CalibrationFormat {
    bool requested = false;
    bool darkLines = false;
    bool colour = false;
    bool planes = false;
    std::uint32_t bytesPerSample = 1;
    std::uint32_t lines = 0;
    std::uint32_t pixels = 0;
    std::uint32_t target[3] = {0, 0, 0};

    // Columns of samples: one per pixel, three per pixel for colour.
    std::uint64_t columns() const { return colour ? 3ull * pixels : pixels; }
    // Samples per column.
    std::uint32_t rows() const { return colour ? lines / 3 : lines; }
    // Bytes of one read of sample lines, head included.
    std::uint64_t linesSize() const { return kCalibrationLinesHead + std::uint64_t(lines) * bytesPerSample * pixels; }
};

// `colourWindow` makes the samples colour whatever the format says.
CalibrationFormat parseCalibrationFormat(const std::uint8_t format[kCalibrationFormatSize], bool colourWindow);
// What makes the format unusable (no lines or pixels, an unknown sample
// size, colour with fewer than three lines, more data than one command can
// move), or nullptr when it can be calibrated from.
const char* calibrationFormatProblem(const CalibrationFormat& f);

// Sorts the values ascending and returns the mean of those left after
// dropping n / 8 from each end; 0 when none are left.
std::uint32_t BubbleSort(std::uint8_t* values, std::uint32_t n);

// The trimmed mean of every column of one read of sample lines (head
// included); 16-bit samples count by their high byte.
std::vector<std::uint32_t> calibrationColumnMeans(const std::vector<std::uint8_t>& lines, const CalibrationFormat& f);

// `greyTarget` picks the target (0 red, 1 green, 2 blue) of grey samples.
std::vector<std::uint8_t> buildCalibrationBlock(const std::vector<std::uint32_t>& white,
                                                const std::vector<std::uint32_t>& dark, const CalibrationFormat& f,
                                                unsigned greyTarget);

}  // namespace ksmfp

#endif
