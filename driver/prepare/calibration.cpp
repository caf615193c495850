// DoCalibration: calibration information, samples, per-column gains, and
// the gain blocks sent back to the device.
#include "prepare/calibration.h"

#include <new>
#include <vector>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "prepare/calibration_dump.h"
#include "prepare/calibration_info.h"
#include "prepare/calibration_mean.h"
#include "prepare/prepare_support.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeInfo = 0x60;
constexpr uint16_t kDataTypeGreySamples = 0x61;
constexpr uint16_t kDataTypeColourSamples = 0x62;
constexpr uint16_t kDataTypeGains = 0x82;
constexpr uint32_t kGainBlockHead = 7;
// This is 1.0 in units of 1/16384, the lowest gain CalibrationGain returns.
constexpr uint16_t kGainOne = 0x4000;
constexpr int kFeatureColourByFilter = 26;
constexpr int kFeatureColourByFlag = 25;
constexpr uint8_t kFlagBlockPerColour = 0x01;
constexpr uint8_t kFlagColourSamples = 0x08;

// In colour the three samples of a pixel lie side by side, so a row has 3 * W columns and uses up
// three of the device's lines. Columns times depth therefore never exceeds the samples that were
// read.
struct Geometry {
    bool colour;
    uint32_t columns;  // C
    uint32_t depth;    // N: samples per column
};

// The order of the tests matters: mode 4 is colour whatever the model, and feature 26 hides
// feature 25. Under 26 a zero filter is enough; under 25 the device must also have set the colour
// flag.
bool ColourSamples(CScanner* model, const SCANPARAMETER_UNION& d, const KsCalibrationInfo& info)
{
    if (d.ScanMode == 4)
        return true;
    if (HasFeature(model, kFeatureColourByFilter))
        return d.ColorFilter == 0;
    if (HasFeature(model, kFeatureColourByFlag))
        return d.ColorFilter == 0 && (info.byFlags & kFlagColourSamples) != 0;
    return false;
}

// The sample at index i as a 16-bit level; 8-bit samples are scaled up.
uint16_t Sample(const uint8_t* samples, uint32_t bytes, uint64_t i)
{
    if (bytes == 1)
        return static_cast<uint16_t>(samples[i] * 256u);
    // Two-byte samples arrive low byte first: 0x34 0x12 becomes 0x1234.
    return static_cast<uint16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
}

// Filters 1 and 3 pick the red and blue targets; every other value, 0 included, falls back to
// green.
uint16_t GreyTarget(const SCANPARAMETER_UNION& d, const KsCalibrationInfo& info)
{
    if (d.ColorFilter == 1)
        return info.wTarget[0];
    if (d.ColorFilter == 3)
        return info.wTarget[2];
    return info.wTarget[1];
}

// Fills the gain table (planar for colour). Entries no rule fills stay at
// 1.0, so that a colour calibration whose red target is 0 sends neutral
// gains instead of undefined values.
void ComputeGains(const Geometry& g, const KsCalibrationInfo& info, const SCANPARAMETER_UNION& d,
                  const uint8_t* samples, std::vector<uint16_t>& column, std::vector<uint16_t>& gains)
{
    const uint32_t w = info.wPixels;
    const bool colourRule = g.colour && info.wTarget[0] != 0;
    if (g.colour && !colourRule)
        DbgPrintf(1, "Calibration: red target is 0, gains left at 1.0");
    for (uint32_t j = 0; j < g.columns; ++j) {
        // Samples are stored row by row, so one column is gathered with a stride of g.columns:
        // column 5, row 2 of 300 columns is index 605. The scratch array is refilled for each
        // column because BubbleSort reorders it.
        for (uint32_t k = 0; k < g.depth; ++k)
            column[k] = Sample(samples, info.byBytes, j + uint64_t(k) * g.columns);
        // The narrowing loses nothing, since the depth comes from a one-byte line count. A depth
        // of 0 gives level 0, which is then raised to 1.
        uint16_t level = BubbleSort(column.data(), static_cast<uint8_t>(g.depth));
        if (level == 0)
            level = 1;
        if (colourRule) {
            // Turns interleaved columns into one plane per colour: column 7 is the green sample of
            // pixel 2 and goes to gains[w + 2].
            const uint32_t c = j % 3;
            gains[c * w + j / 3] = CalibrationGain(info.wTarget[c], level);
        } else if (!g.colour) {
            gains[j] = CalibrationGain(GreyTarget(d, info), level);
        }
    }
}

bool SendGainBlock(IoObject* io, const uint16_t* gains, uint32_t w)
{
    const uint32_t length = 2 * w + kGainBlockHead;
    std::vector<uint8_t> block(length, 0);
    block[6] = static_cast<uint8_t>(length >> 8);
    // Gains go out low byte first, so 1.0 (0x4000) is sent as 0x00 0x40.
    for (uint32_t i = 0; i < w; ++i) {
        block[kGainBlockHead + 2 * i] = static_cast<uint8_t>(gains[i]);
        block[kGainBlockHead + 2 * i + 1] = static_cast<uint8_t>(gains[i] >> 8);
    }
    return io->Send(block.data(), length, kDataTypeGains);
}

// `gains` must hold 3 * w entries when three blocks are asked for. They go out in the order red,
// green, blue, and the first failed Send ends the sequence.
bool SendGains(IoObject* io, const std::vector<uint16_t>& gains, uint32_t w, bool threeBlocks)
{
    DbgPrintf(1, "Calibration send");
    if (!threeBlocks)
        return SendGainBlock(io, gains.data(), w);
    for (uint32_t c = 0; c < 3; ++c)
        if (!SendGainBlock(io, gains.data() + c * uint64_t(w), w))
            return false;
    return true;
}

// The information has to be read first, because its figures size the sample buffer and choose the
// data type of the second read. All buffers are allocated before that read, so running out of
// memory leaves no samples requested.
bool Calibrate(CScannerManagerScannerItem* item)
{
    IoObject* io = item->pIoObject;
    CScanner* model = item->pScanner;
    uint8_t raw[KS_CALIBRATION_INFO_SIZE] = {};
    if (!io->Read(raw, sizeof(raw), kDataTypeInfo))
        return false;
    const KsCalibrationInfo info = DecodeCalibrationInfo(raw);
    if (info.byNotNeeded) {
        DbgPrintf(1, "=>There is no need to do calibration.");
        return true;
    }
    // Sample treats anything but 1 as two bytes, so a size of 0 would give an empty sample area
    // that is still read from.
    if (info.byBytes != 1 && info.byBytes != 2) {
        PrepareBadDeviceData(item, "calibration bytes per sample");
        return false;
    }
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    Geometry g{ColourSamples(model, d, info), 0, 0};
    g.columns = g.colour ? 3u * info.wPixels : info.wPixels;
    // Division drops lines that do not complete a colour row: 8 lines give a depth of 2, and the
    // last two are read but not used.
    g.depth = g.colour ? info.byLines / 3u : info.byLines;

    // At most 255 * 2 * 65535 = 33422850 bytes, so the later narrowing of the buffer size to 32
    // bits is lossless.
    const uint64_t sampleBytes = uint64_t(info.byLines) * info.byBytes * info.wPixels;
    std::vector<uint8_t> samples;
    std::vector<uint16_t> column, gains;
    try {
        samples.resize(sampleBytes + KS_CALIBRATION_SAMPLE_HEAD);
        column.resize(g.depth + 100);
        gains.assign(g.columns + 100, kGainOne);
    } catch (const std::bad_alloc&) {
        PrepareOutOfMemory(item, "calibration buffers");
        return false;
    }
    DbgPrintf(1, "Calibration data");
    if (!io->Read(samples.data(), static_cast<uint32_t>(samples.size()),
                  g.colour ? kDataTypeColourSamples : kDataTypeGreySamples))
        return false;
    // The device puts a 5-byte head before the samples; the sample count and all indices exclude
    // it.
    const uint8_t* body = samples.data() + KS_CALIBRATION_SAMPLE_HEAD;
    DumpCalibrationSamples(info, body, sampleBytes, g.colour);
    ComputeGains(g, info, d, body, column, gains);
    // Grey never uses three blocks, whatever the flag says: its table has W entries plus 100
    // spare, and three planes would run past the end.
    const bool threeBlocks = g.colour && (info.byFlags & kFlagBlockPerColour) != 0;
    const bool sent = SendGains(io, gains, info.wPixels, threeBlocks);
    // The dump comes after the Send but does not depend on its result, so the gains can be
    // inspected when sending failed.
    DumpCalibrationGains(gains.data(), info.wPixels, threeBlocks);
    return sent;
}

}  // namespace

// Wrapping Calibrate gives every one of its return paths the same closing log line with the
// result.
bool DoCalibration(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "=>DoCalibration");
    const bool ok = Calibrate(item);
    DbgPrintf(1, "<=DoCalibration ret=%d", ok ? 1 : 0);
    return ok;
}
