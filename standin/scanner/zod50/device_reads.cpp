// READ (0xA8) by data type: what the device answers.
#include <algorithm>
#include <cstdio>

#include "zod50/be_bytes.h"
#include "zod50/device_state.h"

namespace emu::zod {
namespace {

// Typed replies of a fixed size.
struct FixedRead {
    uint16_t type;
    uint32_t length;
};
constexpr FixedRead kFixedReads[] = {
    {0x0043, 36}, {0x0060, 36}, {0x006D, 8},  {0x006F, 8},  {0x008B, 132}, {0x0099, 36},
    {0x009D, 7},  {0x009E, 8},  {0x00A0, 5},  {0x00A1, 20}, {0x00B2, 7},   {0x00D5, 32},
    {0x00E0, 20}, {0x00E1, 265}, {0x0200, 71}, {0x0201, 71}, {0x020F, 9},  {0x0210, 11},
};
// Reads whose stored SEND block is echoed back (general-operation tags).
constexpr uint16_t kEchoedTypes[] = {0x009D, 0x009E, 0x00D5, 0x00E0, 0x00E1, 0x00E2, 0x00F0, 0x020F, 0x0210};
// Large replies are streamed as zeros rather than allocated.
constexpr uint64_t kMaxTypedReply = 1u << 20;

constexpr uint16_t kCalibrationTarget = 200;
constexpr uint16_t kCalibrationLines = 3;

// Copies a stored block into a reply, keeping the reply's control ID.
void copyAfterControlId(const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
    for (size_t i = 2; i < from.size() && i < to.size(); ++i) to[i] = from[i];
}

uint16_t sampleLevel(size_t column) { return uint16_t(48000 + (column * 37) % 4000); }

}  // namespace

bool DeviceState::checkLength(uint64_t expected) {
    if (length_ == expected) return true;
    char text[80];
    std::snprintf(text, sizeof text, "read of data type %04X for %llu bytes, expected %llu", be16(&block_[3]),
                  static_cast<unsigned long long>(length_), static_cast<unsigned long long>(expected));
    reject(asc::kParameterListLength, text);
    reply_.prefix = typedReply(size_t(std::min<uint64_t>(length_, 2)));
    return false;
}

void DeviceState::read() {
    uint16_t type = be16(&block_[3]);
    if (type == 0x0000) {
        readImage();
        return;
    }
    if (type == 0x009B) {
        readBackground();
        return;
    }
    for (const auto& f : kFixedReads)
        if (f.type == type && !checkLength(f.length)) return;
    if (type != 0x009A && length_ > kMaxTypedReply) {
        reject(asc::kParameterListLength, "typed read of " + std::to_string(length_) + " bytes");
        reply_.prefix = typedReply(2);
        return;
    }
    if (type != 0x009A) reply_.prefix = typedReply(size_t(length_));
    std::vector<uint8_t>& r = reply_.prefix;
    const uint32_t pixels = window_ ? window_->pixelNum : 64;
    const bool colour = window_ && window_->kind() == PixelKind::Colour24;
    switch (type) {
        case 0x0043:  // image information of the last page
            putBe32(&r[4], lastPage_.width);
            putBe32(&r[8], lastPage_.height);
            putBe32(&r[12], lastPage_.size);
            putBe16(&r[16], lastPage_.jpegRestartInterval);
            putBe32(&r[18], lastPage_.bytesPerLine);
            putBe32(&r[22], lastPage_.modeBit);
            return;
        case 0x0060:  // calibration information; a new calibration begins
            gains_.clear();
            r[2] = 1;
            r[3] = 36;
            putBe16(&r[4], uint16_t(std::min<uint32_t>(pixels, 0xFFFF)));
            r[6] = 2;  // 16-bit samples
            r[7] = kCalibrationLines;
            r[8] = options_.calibration == CalibrationMode::NotNeeded ? 3 : 0;
            r[9] = colour ? 1 : 0;  // one gain block per colour
            for (int c = 0; c < 3; ++c) putBe16(&r[13 + 2 * c], kCalibrationTarget);
            return;
        case 0x0061:
        case 0x0062: readCalibrationSamples(type == 0x0062); return;
        case 0x0069: {  // the whole non-volatile record from its start
            if (length_ > 512) violation("non-volatile read of " + std::to_string(length_) + " bytes");
            // A reply shorter than the control ID (even an empty one) gets nothing more.
            copyAfterControlId(nvm_.bytes(), r);
            return;
        }
        case 0x006D:  // device calibration progress
            r[4] = calibrationBusyPolls_ > 0 ? 1 : 0;
            if (calibrationBusyPolls_ > 0 && --calibrationBusyPolls_ == 0 && calibrationPassesLeft_ > 0)
                --calibrationPassesLeft_;
            return;
        case 0x006F: putBe32(&r[4], calibrationPassesLeft_); return;
        case 0x008B:
            r[2] = 1;
            r[3] = 0x84;
            std::copy(quant_.luma.begin(), quant_.luma.end(), r.begin() + 4);
            std::copy(quant_.chroma.begin(), quant_.chroma.end(), r.begin() + 68);
            return;
        case 0x0099:  // answer to the control raw data of SEND 0x93
            putBe16(&r[4], 0x1000);
            putBe16(&r[6], 0x0100);
            return;
        case 0x009A: {  // raw sensor data: a ramp, no control ID
            if (length_ > kMaxTypedReply) return;  // streamed as zeros
            r.resize(size_t(length_));
            for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i);
            return;
        }
        case 0x009C:  // ultrasonic raw data
            for (size_t i = 2; i < r.size(); ++i) r[i] = uint8_t(i * 7);
            return;
        case 0x00A0:  // lamp
            r[2] = 1;
            r[3] = 5;
            if (lampChecksLeft_ > 0) {
                --lampChecksLeft_;
                r[4] = 2;  // warming up
            } else if (lampOffChecksLeft_ > 0) {
                --lampOffChecksLeft_;
                r[4] = 0;  // off
            } else {
                r[4] = 1;
            }
            return;
        case 0x00A1: {
            auto b = takeButtonBlock();
            std::copy(b.begin() + 2, b.end(), r.begin() + 2);
            return;
        }
        case 0x00B2:  // duplex transfer mode
            r[2] = 1;
            r[3] = 7;
            r[4] = duplexMode();
            putBe16(&r[5], options_.demultiplexLines);
            return;
        case 0x0200:
        case 0x0201:
        case 0x020B: readImprinter(type); return;
        default: break;
    }
    if (type >= 0x0100 && type <= 0x0115) {
        readNvmTag(type - 0x0100 + 1);
        return;
    }
    for (uint16_t echoed : kEchoedTypes)
        if (echoed == type) {
            auto it = stored_.find(type);
            if (it != stored_.end()) copyAfterControlId(it->second, r);
            return;
        }
    char text[48];
    std::snprintf(text, sizeof text, "read of unknown data type %04X", type);
    reject(asc::kInvalidField, text);
}

void DeviceState::readCalibrationSamples(bool colour) {
    const uint32_t w = window_ ? window_->pixelNum : 64;
    if (!checkLength(uint64_t(kCalibrationLines) * 2 * w + 5)) return;
    if (options_.calibration == CalibrationMode::NotNeeded)
        violation("calibration samples read although no calibration is needed");
    std::vector<uint8_t>& r = reply_.prefix;
    // Colour rows hold R, G, B of a pixel side by side; grey rows one sample a pixel.
    size_t perRow = colour ? size_t(w) * 3 : w;
    size_t rows = colour ? kCalibrationLines / 3 : kCalibrationLines;
    for (size_t row = 0; row < rows; ++row)
        for (size_t i = 0; i < perRow; ++i) {
            uint16_t v = sampleLevel(colour ? i / 3 : i);
            size_t at = 5 + (row * perRow + i) * 2;
            r[at] = uint8_t(v);
            r[at + 1] = uint8_t(v >> 8);
        }
}

void DeviceState::readNvmTag(int tag) {
    size_t valueLength = nvm_.tagLength(tag);
    if (valueLength == 0) {
        reject(asc::kInvalidField, "non-volatile tag " + std::to_string(tag) + " does not exist");
        return;
    }
    std::vector<uint8_t>& r = reply_.prefix;
    if (r.size() > 2) r[2] = 1;
    if (r.size() > 3) r[3] = uint8_t(valueLength);
    auto value = nvm_.readTag(tag);
    for (size_t i = 0; i < value.size() && 4 + i < r.size(); ++i) r[4 + i] = value[i];
}

void DeviceState::readImprinter(uint16_t type) {
    std::vector<uint8_t>& r = reply_.prefix;
    bool present = profile_.imprinterPresent();
    if (type == 0x0200) {
        r[7] = present ? 0x03 : 0x00;  // imprinter and print head
        r[14] = present ? 1 : 0;
        return;
    }
    if (!present) {
        reject(asc::kInvalidField, "imprinter read without an imprinter");
        return;
    }
    if (type == 0x0201) {
        putBe32(&r[3], 1);
        putBe32(&r[7], 112);  // information block length
        putBe32(&r[11], 40);  // characters per line
        putBe32(&r[15], 1);
        putBe32(&r[19], 0);
        putBe16(&r[23], 300);
        return;
    }
    // 0x20B: the information block as last stored, else zeros.
    auto it = stored_.find(0x020B);
    if (it != stored_.end()) copyAfterControlId(it->second, r);
}

}  // namespace emu::zod
