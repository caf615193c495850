// SEND (0xAA) by data type: what the device takes and keeps.
#include <algorithm>
#include <cstdio>

#include "zod50/be_bytes.h"
#include "zod50/device_state.h"

namespace emu::zod {
namespace {

struct FixedSend {
    uint16_t type;
    uint32_t length;
};
// Some handlers index out_ on the strength of these lengths: 0x008B needs 4 + 64 + 64 = 132 bytes
// for its two copies, and 0x00FF reads byte 4 of 12. A type missing here has its size checked by
// its own case or not at all.
constexpr FixedSend kFixedSends[] = {
    {0x0060, 8},  {0x0083, 18}, {0x008B, 132}, {0x0093, 20}, {0x0095, 10}, {0x0096, 10}, {0x0098, 68},
    {0x0099, 7},  {0x009A, 36}, {0x009C, 12},  {0x009D, 4},  {0x009E, 8},  {0x00A0, 5},  {0x00A8, 32},
    {0x00B2, 9},  {0x00D5, 6},  {0x00E0, 20},  {0x00E1, 6},  {0x00FF, 12}, {0x0202, 39}, {0x0207, 14},
    {0x020C, 8},  {0x020D, 8},  {0x020F, 9},
};
// Blocks the device only stores.
constexpr uint16_t kStoredTypes[] = {0x0083, 0x008C, 0x008E, 0x0093, 0x0095, 0x0096, 0x0098, 0x009C, 0x009D,
                                     0x009E, 0x00A8, 0x00B2, 0x00D5, 0x00E0, 0x00E1, 0x00E2, 0x00F0, 0x020F};

}  // namespace

// Only SENDs of the chosen type advance the counter. With failSendAt 2 the first passes, the
// second fails and the third passes again; with 0 each one fails. A failSendType of 0 switches the
// fault off.
bool DeviceState::sendFails(uint16_t type) {
    const FaultPlan& f = options_.faults;
    if (f.failSendType == 0 || type != f.failSendType) return false;
    ++failSendSeen_;
    return f.failSendAt == 0 || failSendSeen_ == f.failSendAt;
}

// Runs once the whole data phase is in out_, or straight from command() with out_ empty when the
// length was zero. The fault check comes first, so a SEND of the wrong length still counts towards
// it.
void DeviceState::send() {
    uint16_t type = be16(&block_[3]);
    if (sendFails(type)) {
        fail(key::kHardwareError, asc::kInternalFailure);  // the device took the data but could not keep it
        return;
    }
    for (const auto& f : kFixedSends)
        if (f.type == type && out_.size() != f.length) {
            char text[80];
            std::snprintf(text, sizeof text, "send of data type %04X with %zu bytes, expected %u", type,
                          out_.size(), f.length);
            reject(asc::kParameterListLength, text);
            return;
        }
    // Types 0x0100 to 0x0115 map to tags 1 to 22: 0x0115 - 0x0100 + 1 = 22.
    if (type >= 0x0100 && type <= 0x0115) {
        sendNvmTag(type - 0x0100 + 1);
        return;
    }
    switch (type) {
        case 0x0000:  // the host image of a read-back job
            // The size can be compared only after a 36-byte information block has come in as type
            // 0x009A; before that, an image of any size is taken.
            if (hostImageInfo_.size() == 36 && out_.size() != be32(&hostImageInfo_[16])) {
                reject(asc::kParameterListLength, "host image size differs from its information block");
                return;
            }
            hostImage_ = out_;
            return;
        case 0x0060:  // start the device's own calibration
            if (calibrationPassesLeft_ == 0) return;
            calibrationBusyPolls_ = 2;
            return;
        case 0x0081: sendGamma(); return;
        case 0x0082: sendGains(); return;
        case 0x0085:
            if (!nvm_.writeWhole(out_.data(), out_.size()))
                reject(asc::kParameterListLength, "whole non-volatile write does not fit the record version " +
                                                       std::to_string(nvm_.version()));
            return;
        case 0x008B:
            std::copy_n(out_.begin() + 4, 64, quant_.luma.begin());
            std::copy_n(out_.begin() + 68, 64, quant_.chroma.begin());
            if (std::find(out_.begin() + 4, out_.end(), 0) != out_.end())
                reject(asc::kInvalidField, "quantisation table with a zero entry");
            stored_[type] = out_;  // kept as sent, for the host's tests
            return;
        case 0x0099:  // eject the sheet in the transport
            finishSheet(true);
            return;
        case 0x009A: hostImageInfo_ = out_; return;
        case 0x00A0:  // lamp on: ready after warming
            lampOffChecksLeft_ = 0;
            return;
        case 0x00FF: sendReset(); return;
        case 0x0202:
        case 0x0203:
        case 0x0204:
        case 0x0205:
        case 0x0206:
        case 0x0207:
        case 0x020B:
        case 0x020C:
        case 0x020D:
            if (!profile_.imprinterPresent()) {
                reject(asc::kInvalidField, "imprinter command without an imprinter");
                return;
            }
            stored_[type] = out_;
            return;
        default: break;
    }
    // 0x008C, 0x008E, 0x00E2 and 0x00F0 have no fixed length and are kept at any size. A repeated
    // type replaces its earlier block.
    if (std::find(std::begin(kStoredTypes), std::end(kStoredTypes), type) != std::end(kStoredTypes)) {
        stored_[type] = out_;
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "send of unknown data type %04X", type);
    reject(asc::kInvalidField, text);
}

void DeviceState::sendNvmTag(int tag) {
    size_t valueLength = nvm_.tagLength(tag);
    if (valueLength == 0) {
        reject(asc::kInvalidField, "non-volatile tag " + std::to_string(tag) + " does not exist");
        return;
    }
    // Byte 3 gives the value's length and the value starts at byte 4, so a length of 8 needs 12
    // bytes. The size test comes first because size() - 4 would wrap on a shorter block.
    if (out_.size() < 4 || out_.size() - 4 < out_[3]) {
        reject(asc::kParameterListLength, "non-volatile tag block shorter than its value");
        return;
    }
    nvm_.writeTag(tag, out_.data() + 4, out_[3]);
}

void DeviceState::sendGamma() {
    // Eight header bytes precede the 256 entries, so the block is 264 bytes with one-byte entries
    // and 520 with two-byte ones.
    size_t tableBytes = profile_.sixteenBitGamma() ? 512 : 256;
    if (out_.size() != tableBytes + 8) {
        reject(asc::kParameterListLength, "gamma block of " + std::to_string(out_.size()) + " bytes");
        return;
    }
    uint8_t channel = out_[6];
    if (channel > 2) {
        reject(asc::kInvalidField, "gamma for channel " + std::to_string(channel));
        return;
    }
    auto& table = gamma_.channel[channel];
    // For two-byte entries just the first byte of each pair is kept: entry 5 comes from byte 18.
    for (size_t i = 0; i < 256; ++i) table[i] = tableBytes == 256 ? out_[8 + i] : out_[8 + 2 * i];
}

void DeviceState::sendGains() {
    // Seven header bytes come before two bytes for each pixel, so a 100-pixel window needs 207
    // bytes. The count follows the current window, which must therefore be set before its gains
    // are sent.
    const uint32_t w = window_ ? window_->pixelNum : 64;
    if (out_.size() != size_t(w) * 2 + 7) {
        reject(asc::kParameterListLength, "calibration block of " + std::to_string(out_.size()) + " bytes for " +
                                              std::to_string(w) + " pixels");
        return;
    }
    if (options_.calibration == CalibrationMode::NotNeeded)
        violation("calibration gains sent although no calibration is needed");
    std::vector<uint16_t> gains(w);
    // Gains are low byte first, unlike the big-endian command fields: bytes 00 40 give 0x4000, the
    // smallest accepted.
    for (size_t i = 0; i < w; ++i) gains[i] = uint16_t(out_[7 + 2 * i] | (out_[8 + 2 * i] << 8));
    for (uint16_t g : gains)
        if (g < 0x4000) {
            reject(asc::kInvalidField, "calibration gain below 1.0");
            return;
        }
    // Reached only when all gains passed, so a refused block adds nothing. Blocks are appended,
    // and a level 0 reset empties the list.
    gains_.insert(gains_.end(), gains.begin(), gains.end());
}

void DeviceState::sendReset() {
    uint8_t level = out_[4];
    // Level 1 needs bit 0 of profile byte 120; the size test keeps a shorter profile from being
    // read past its end.
    if (level == 1 && !(profile_.bytes().size() > 120 && (profile_.bytes()[120] & 1))) {
        reject(asc::kInvalidField, "reset level 1 not supported");
        return;
    }
    if (level > 1) {
        reject(asc::kInvalidField, "reset level " + std::to_string(level));
        return;
    }
    // Both levels end what runs; level 0 also forgets the job's settings.
    finishSheet(false);
    jobReserved_ = false;
    readBack_ = false;
    if (level == 0) {
        // Without a window sendGains() goes back to expecting 64 pixels.
        window_.reset();
        gamma_ = GammaTables{};
        gains_.clear();
    }
}

}  // namespace emu::zod
