/*
 * Generates answers for raw scan data, flash memory, panel information, copy settings and backup,
 * and accepts the writes that go with them. A write passes admitWrite() before its data and takes
 * effect in finishWrite(). Some settings carry over to later commands: FlashParam sets the address
 * for flash reads and writes, and SendRawParameter sets the line count and scan mode used for raw
 * reads. Refused reads are recorded as violations and answered with a parameter error.
 */
#include "mfp_extras.h"

#include <algorithm>
#include <cstring>

#include "le_bytes.h"
#include "mfp_scan_window.h"
#include "vazu_codes.h"

namespace emu::mfp {
namespace {

constexpr uint16_t kRawPixelsPerLine = 5100;
// Low byte of every 16-bit raw sample.
constexpr uint8_t kRawLowByte = 0x5A;
constexpr size_t kCopySettingSize = 128;
constexpr size_t kFlashEntrySize = 32;
// The most the device sends for one made-up read (copy data, raw lines):
// the host reads those in pieces of at most 1 MiB.
constexpr uint64_t kMaxGeneratedRead = 0x100000;

// One row of the flash area table. The version must not exceed 8 characters, because flashAreas()
// copies it into an 8-byte field.
struct FlashArea {
    uint32_t type, address, totalSize, usedSize;
    const char* version;
    uint8_t flag;
};
constexpr FlashArea kFlashAreas[] = {
    {1, 0x000000, 0x100000, 0x080000, "V1.00", 3},
    {2, 0x100000, 0x040000, 0, "V1.00", 1},
};

// Copy-setting record: image mode, X and Y resolution, paper size, tray,
// duplex print, copies, job binding, density; the rest is zero.
constexpr uint16_t kCopySetting[] = {1, 300, 300, 0, 1, 0, 1, 0, 5};
// Panel information: ten words, of which the host uses the first six.
constexpr uint32_t kPanelWords[] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};

// The value wraps after 255, so byte 256 is 0 again.
std::vector<uint8_t> counting(uint64_t n) {
    std::vector<uint8_t> out(n);
    for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}

}  // namespace

CommandReply MfpExtras::refuse(const std::string& why) {
    violations_.record(why);
    CommandReply r;
    r.status = status::ParameterError;
    return r;
}

CommandReply MfpExtras::read(const CommandPacket& cmd) {
    CommandReply r;
    switch (cmd.opcode) {
        case op::ReadRawFormat: r.payload = rawFormat(); return r;
        case op::ReadRawData:
            // The size is checked before the lines are built, because rawLines() allocates
            // whatever the host asked for.
            if (cmd.dataSize > kMaxGeneratedRead) return refuse("raw data read of more than 1 MiB");
            return rawLines(cmd);
        case op::ReadFlashInfo: return flashAreas(cmd);
        case op::ReadPanelInfo:
            for (uint32_t w : kPanelWords) appendLe(r.payload, w, 4);
            return r;
        case op::BackupToPc:
            if (cmd.cls == 0) {
                if (cmd.dataSize != 20) return refuse("backup information read of " + std::to_string(cmd.dataSize) + " bytes, 20 expected");
                appendLe(r.payload, kBackupSize, 4);
                appendLe(r.payload, 0, 4);  // copy data
                r.payload.resize(20, 0);
                return r;
            }
            if (cmd.dataSize > kBackupSize) return refuse("backup read past the 4096 backup bytes");
            r.payload = counting(cmd.dataSize);
            return r;
        case op::ReadMfpSetting:
            if (cmd.dataSize > kMaxGeneratedRead) return refuse("copy setting read of more than 1 MiB");
            return copySetting(cmd);
        case op::ReadFlash: return flashRead(cmd);
        default: return refuse("no answer for opcode " + std::to_string(cmd.opcode));
    }
}

CommandReply MfpExtras::copySetting(const CommandPacket& cmd) const {
    CommandReply r;
    if (cmd.cls == 0) {
        for (uint16_t v : kCopySetting) appendLe(r.payload, v, 2);
        // The nine words take 18 bytes and zeros fill the remaining 110. The record has this size
        // whatever dataSize says.
        r.payload.resize(kCopySettingSize, 0);
    } else if (cmd.cls == 1) {
        r.payload = {0};
    } else {
        r.payload = counting(cmd.dataSize);
    }
    return r;
}

CommandReply MfpExtras::flashAreas(const CommandPacket& cmd) {
    const size_t count = std::size(kFlashAreas);
    CommandReply r;
    if (cmd.cls == 0) {
        if (cmd.dataSize != 4) return refuse("flash area count read of " + std::to_string(cmd.dataSize) + " bytes, 4 expected");
        appendLe(r.payload, count, 4);
        return r;
    }
    // Whole 32-byte entries are required, up to the number of areas: 32 and 64 pass, 40 and 96 are
    // refused. A size of 0 passes and gives an empty table.
    if (cmd.dataSize % kFlashEntrySize != 0 || cmd.dataSize / kFlashEntrySize > count)
        return refuse("flash area table read of " + std::to_string(cmd.dataSize) + " bytes");
    for (const auto& a : kFlashAreas) {
        for (uint32_t v : {a.type, a.address, a.totalSize, a.usedSize}) appendLe(r.payload, v, 4);
        uint8_t version[8] = {};
        std::memcpy(version, a.version, std::strlen(a.version));
        r.payload.insert(r.payload.end(), version, version + 8);
        r.payload.push_back(a.flag);
        // 16 bytes of numbers, 8 of version and 1 of flag leave 7 bytes to fill the 32-byte entry.
        r.payload.resize(r.payload.size() + 7, 0);
    }
    // Both entries are built first and then cut to the requested size, so a 32-byte read returns
    // the first alone.
    r.payload.resize(cmd.dataSize);
    return r;
}

// Colour at 16 bits per sample gives 3 x 16 = 48; other modes count one channel.
uint16_t MfpExtras::rawBitsPerPixel() const {
    const uint16_t channels = rawScanMode_ == imagemode::Colour ? 3 : 1;
    return static_cast<uint16_t>(channels * setup_.rawSampleBits);
}

std::vector<uint8_t> MfpExtras::rawFormat() const {
    // Effective pixels 50 to 5049; the side edge at 300, so that the two
    // ways of narrowing the line start at different pixels.
    const uint16_t words[19] = {kRawPixelsPerLine, rawLineCount_, rawBitsPerPixel(), 50, 5049, 300, setup_.rawAbility,
                                200, 200, 200, 200, 10, 10, 10, 10, 100, 100, 100, 100};
    std::vector<uint8_t> out;
    for (uint16_t w : words) appendLe(out, w, 2);
    return out;
}

CommandReply MfpExtras::rawLines(const CommandPacket& cmd) const {
    // Raw lines repeat: each sample depends only on its pixel and channel,
    // so the host may read them in chunks of any size.
    CommandReply r;
    r.payload.resize(cmd.dataSize);
    // The sample size must come out as 1 or 2, since it divides the byte index below. With 2, byte
    // 6 is the low byte of sample 3 and byte 7 its high byte.
    const unsigned sampleBytes = setup_.rawSampleBits / 8;
    for (uint64_t j = 0; j < cmd.dataSize; ++j) {
        // A 16-bit sample is the 8-bit value in its high byte, sent second.
        r.payload[j] = sampleBytes == 2 && j % 2 == 0 ? kRawLowByte : rawSample(cmd, j / sampleBytes);
    }
    return r;
}

// Each sample is a ramp along the line plus 85 per channel, cut to a byte. In planar colour,
// sample 5102 is pixel 2 of channel 1, giving 87; interleaved, sample 4 is pixel 1 of channel 1,
// giving 86. A nonzero class picks one plane, so class 2 is channel 1, and the sample index then
// counts pixels directly.
uint8_t MfpExtras::rawSample(const CommandPacket& cmd, uint64_t sample) const {
    uint64_t pixel = sample, channel = 0;
    if (cmd.cls != 0) {
        channel = cmd.cls - 1u;  // one colour plane
    } else if (rawScanMode_ == imagemode::Colour && setup_.rawPlanar) {
        const uint64_t within = sample % (3u * kRawPixelsPerLine);  // red, green, blue plane of each line
        channel = within / kRawPixelsPerLine;
        pixel = within % kRawPixelsPerLine;
    } else if (rawScanMode_ == imagemode::Colour) {
        pixel = sample / 3;
        channel = sample % 3;
    }
    return static_cast<uint8_t>(pixel % kRawPixelsPerLine + 85 * channel);
}

void MfpExtras::ensureFlash() {
    // Filled once, on first use; refilling later would wipe what the host has written.
    if (flash_.empty()) flash_.assign(kFlashSize, 0xFF);  // erased flash
}

CommandReply MfpExtras::flashRead(const CommandPacket& cmd) {
    ensureFlash();
    // The address is tested first because the subtraction is only meaningful up to the end of the
    // flash. Subtracting rather than adding keeps a huge dataSize from overflowing a sum.
    if (flashAddress_ > kFlashSize || cmd.dataSize > kFlashSize - flashAddress_)
        return refuse("flash read past the end of the flash memory");
    CommandReply r;
    r.payload.assign(flash_.begin() + flashAddress_, flash_.begin() + static_cast<std::ptrdiff_t>(flashAddress_ + cmd.dataSize));
    return r;
}

// Success lets the data phase start. finishWrite() depends on the range test here, as its copy
// into flash has no bound of its own.
uint32_t MfpExtras::admitWrite(const CommandPacket& cmd) {
    if (cmd.opcode == op::WriteFlash && !flashReserved_) {
        violations_.record("flash written without ReserveMFP");
        return status::LockError;
    }
    if (cmd.opcode == op::WriteFlash && (flashAddress_ > kFlashSize || cmd.dataSize > kFlashSize - flashAddress_)) {
        violations_.record("flash write past the end of the flash memory");
        return status::ParameterError;
    }
    if (cmd.opcode == op::FaxBoard && !setup_.faxBoard) {
        violations_.record("fax board data to a device without a fax board");
        return status::ParameterError;
    }
    if (cmd.opcode == op::SendApp && cmd.cls == 1 && cmd.dataSize != 4) {
        violations_.record("application key of " + std::to_string(cmd.dataSize) + " bytes, 4 expected");
        return status::ParameterError;
    }
    return status::Success;
}

uint32_t MfpExtras::finishWrite(const CommandPacket& cmd, const std::vector<uint8_t>& data) {
    switch (cmd.opcode) {
        case op::SendRawParameter:
            // The scan mode sits at offset 4, so at least 6 bytes of data are needed.
            rawLineCount_ = getLe16(data.data());
            rawScanMode_ = getLe16(data.data() + 4);
            return status::Success;
        case op::FlashParam: flashAddress_ = getLe32(data.data()); return status::Success;
        case op::WriteFlash:
            ensureFlash();
            std::copy(data.begin(), data.end(), flash_.begin() + flashAddress_);
            return status::Success;
        case op::FaxBoard:
            faxType_ = cmd.cls;
            faxData_ = data;
            return status::Success;
        default: return status::Success;  // general data, application list, backup finished
    }
}

}  // namespace emu::mfp
