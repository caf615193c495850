/*
 * Writes the samples and gains of one calibration to debug files, depending on the log level. Both
 * dump functions build a description, append the data to it in memory and hand the result to
 * Rewrite, so each file is replaced as a whole. Neither changes the calibration data.
 */
#include "prepare/calibration_dump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "log/driver_log.h"

namespace {

// The tag takes 4 bytes and the six words 24, which leaves 16 zero bytes at the end.
constexpr uint32_t kDescriptionSize = 44;

// "CALI", then channels, bits per sample, lines, width, samples per line
// and the sample byte count as 32-bit words; the rest zero.
std::vector<uint8_t> Description(uint32_t channels, uint32_t bits, uint32_t lines, uint32_t width,
                                 uint64_t byteCount)
{
    std::vector<uint8_t> d(kDescriptionSize, 0);
    std::memcpy(d.data(), "CALI", 4);
    const uint32_t words[6] = {channels, bits, lines, width, width * channels, static_cast<uint32_t>(byteCount)};
    std::memcpy(d.data() + 4, words, sizeof(words));
    return d;
}

// Deleting first matters because the write appends: without it, data of an earlier calibration
// would stay in front.
void Rewrite(const char* name, const void* data, uint64_t length)
{
    DeleteDebugRawFile(name);
    AppendDebugRawFile(name, data, static_cast<DWORD>(length));
}

}  // namespace

void DumpCalibrationSamples(const KsCalibrationInfo& info, const uint8_t* samples, uint64_t sampleBytes,
                            bool colour)
{
    if (GetDebugLevel() < 2)
        return;
    char text[96];
    const int n = std::snprintf(text, sizeof(text), "CaliRaw\nbyte per pixel = %i\nWidth = %i\nLength = %i\n",
                                info.byBytes, info.wPixels, info.byLines);
    Rewrite("CaliRaw.txt", text, n > 0 ? static_cast<uint64_t>(n) : 0);
    Rewrite("Cali.Raw", samples, sampleBytes);

    // Grey samples are written three times each so that a viewer always
    // sees three-channel data.
    const uint32_t repeat = colour ? 1 : 3;
    // A colour row takes three device lines, so 24 lines of W samples are described as 8 rows of W
    // three-channel pixels.
    const uint32_t lines = colour ? info.byLines / 3u : info.byLines;
    std::vector<uint8_t> out = Description(3, info.byBytes * 8u, lines, info.wPixels, sampleBytes * repeat);
    out.reserve(out.size() + sampleBytes * repeat);
    // Needs a nonzero sample size, or `i` would never advance; Calibrate has already refused
    // anything but 1 and 2. A two-byte sample is copied as a pair, so repeating it keeps its byte
    // order.
    for (uint64_t i = 0; i + info.byBytes <= sampleBytes; i += info.byBytes)
        for (uint32_t r = 0; r < repeat; ++r)
            out.insert(out.end(), samples + i, samples + i + info.byBytes);
    Rewrite("CaliH.Raw", out.data(), out.size());
}

void DumpCalibrationGains(const uint16_t* gains, uint32_t width, bool threeBlocks)
{
    if (GetDebugLevel() == 0)
        return;
    const uint64_t block = uint64_t(width) * sizeof(uint16_t);
    Rewrite("CaliR.Raw", gains, block);
    if (threeBlocks) {
        Rewrite("CaliG.Raw", gains + width, block);
        Rewrite("CaliB.Raw", gains + 2 * uint64_t(width), block);
    }
    // The gains are described as an image one line high, with 16 bits per channel.
    std::vector<uint8_t> out = Description(3, 16, 1, width, block * 3);
    for (uint32_t c = 0; c < 3; ++c) {
        // With a single block the same W gains are repeated for all three channels, so nothing
        // beyond the first W entries is read.
        const uint16_t* from = gains + (threeBlocks ? c * uint64_t(width) : 0);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(from);
        out.insert(out.end(), bytes, bytes + block);
    }
    Rewrite("CaliF.Raw", out.data(), out.size());
}
