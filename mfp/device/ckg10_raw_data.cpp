// CKG10: raw sensor lines for service work: the capture template, the raw
// format, the raw data themselves and the statistics of one raw line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/device_info_tags.h"
#include "device/line_helpers.h"
#include "device/record_dumps.h"
#include "device/tag_lookup.h"
#include "os/debug.h"
#include "streams/ksmfp_data_type.h"

namespace {

constexpr std::uint64_t kRawChunkLimit = 1048576;
constexpr std::uint16_t kAbilityPlanes = 1u << 0;
constexpr std::uint16_t kAbilityNoRawData = 1u << 1;
constexpr std::uint16_t kAbilityEffRange = 1u << 3;
constexpr std::uint16_t kAbilitySideEdge = 1u << 4;
constexpr std::uint16_t kRawColour = 5;
constexpr std::uint32_t kTrueGreyCapability = 0x10;
constexpr std::uint16_t kWriteRawOpcode = 0x28;

// BitsPerPixel counts all channels of a pixel: 5100 pixels of 24 bits make 15300 bytes. The
// widening keeps the product from overflowing 32 bits.
std::uint64_t rawBytesPerLine(const KSMFP_RawFormat& f) { return std::uint64_t(f.PixelPerLine) * f.BitsPerPixel / 8; }

// Reads `size` bytes of raw data of one channel class in chunks of whole lines.
void readRaw(KSMFP_Driver& d, std::uint16_t cls, std::uint8_t* dst, std::uint64_t size, std::uint64_t chunk) {
    // The last piece may be shorter: 2500 bytes in chunks of 1000 are read as 1000, 1000 and 500.
    // chunk must not be 0, or the loop would never advance.
    for (std::uint64_t done = 0; done < size;) {
        std::uint64_t piece = std::min(chunk, size - done);
        d.ReadRawData(cls, dst + done, piece);
        done += piece;
    }
}

std::uint16_t sourceOfRawType(BYTE type) {
    switch (type) {
        case 1: return 1;
        case 4: return 3;
        case 5: return 2;
        // Types without an entry fall back to source 0.
        default: return 0;
    }
}

}  // namespace

// An absent tag, or one holding 0, both give 0, so callers need not tell the two apart.
std::uint64_t CKG10::rawDataTag21() const {
    std::uint64_t v = 0;
    return ksmfp::loadFirst(m_pKSMFP_TagStream.get(), ksmfp::info::kRawPlanar, v) ? v : 0;
}

// Only fills m_RawParameter and does not talk to the device. The values take effect when
// ReadFlashRAMInfo sends them, so this call has to come first.
BOOL CKG10::SendRawDataControl(LPSetRawDataControl p) {
    if (!p) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    ksmfp::DumpSetRawDataControl(p);
    KSMFP_RawParameter& t = m_RawParameter;
    t.LineNumber = 10;
    t.Resolution = p->resolution;
    if (p->RawDataMode <= 1)
        t.ScanMode = 0;
    else if (p->RawDataMode == 2)
        t.ScanMode = (m_ScannerAbilityEx.ScannerCapability & kTrueGreyCapability) ? 4 : 2;
    else
        t.ScanMode = kRawColour;
    t.ScanSource = 0;
    // Exposure is held in hundredths: a factor of 1 becomes 100, the same scale as the fixed grey
    // value below. Fractions beyond that are dropped, and the result must fit in one byte.
    t.RExposure = static_cast<std::uint8_t>(p->rExposure * 100u);
    t.GExposure = static_cast<std::uint8_t>(p->gExposure * 100u);
    t.BExposure = static_cast<std::uint8_t>(p->bExposure * 100u);
    t.TrueGrayExposure = 100;
    t.RGain = p->rGain;
    t.GGain = p->gGain;
    t.BGain = p->bGain;
    t.TrueGrayGain = 100;
    t.Flag = 0;
    t.CarriageSteps = static_cast<std::uint32_t>(p->carriageSteps);
    // The lens steps are logged only; they are not passed into the template.
    KSMFP_LOG("  lenseSteps=%d", static_cast<int>(p->lenseSteps));
    return TRUE;
}

BOOL CKG10::ShadingCalibration(BYTE status) {
    // Values from 4 up are replaced by 2, the setting GetRawDataInfo also uses. Like
    // SendRawDataControl, this only prepares the template.
    m_RawParameter.Shading = status < 4 ? status : 2;
    return TRUE;
}

BOOL CKG10::ReadFlashRAMInfo(LPFLASHRAMINFO info) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (!info) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadFlashRAMInfo()\nno record");
        std::memset(info, 0, sizeof *info);
        ksmfp::DumpKSMFP_RawParameter(&m_RawParameter);
        // The template must go out before the format is read, as the format describes the capture
        // it asks for. The result stays in m_RawFormat, which ReadFlashRAMData depends on.
        m_pKSMFP_Driver->SendRawParameter(&m_RawParameter);
        m_pKSMFP_Driver->ReadRawFormat(&m_RawFormat);
        ksmfp::DumpKSMFP_RawFormat(&m_RawFormat);
        info->BytesPerUnit = 1;
        info->Ability1 = 0x04;
        info->x_type = 0;
        // Sized at one byte per sample, whatever the depth: 5100 pixels by 10 lines are 51000
        // bytes, and 153000 in colour.
        std::uint64_t size = std::uint64_t(m_RawFormat.PixelPerLine) * m_RawFormat.LineCount;
        if (m_RawParameter.ScanMode == kRawColour) size *= 3;
        info->FlashRamSize[2] = static_cast<DWORD>(size);
        ksmfp::DumpFLASHRAMINFO(info);
    });
}

// Delivers 8-bit samples whatever the device sends: deeper data go through a work buffer and are
// reduced. It relies on the format and scan mode left by ReadFlashRAMInfo.
BOOL CKG10::ReadFlashRAMData(LPBYTE pBuffer, DWORD dwSize, BYTE) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (dwSize != 0 && !pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadFlashRAMData()\nno buffer");
        const KSMFP_RawFormat& f = m_RawFormat;
        const bool colour = m_RawParameter.ScanMode == kRawColour;
        const std::uint64_t bpl = rawBytesPerLine(f);
        // In colour the depth covers three channels, so 48 bits per pixel mean 16 per sample; in
        // grey the depth is that of the sample itself.
        const bool sixteen = colour ? f.BitsPerPixel >= 48 : f.BitsPerPixel > 15;
        KSMFP_LOG("  bColor <%d>, BytesPerLine <%d>, bNeedDiscard<%d>", colour ? 1 : 0, static_cast<int>(bpl),
                  sixteen ? 1 : 0);
        if (f.Ability & kAbilityNoRawData) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadFlashRAMData()\n**NO RAW DATA**");
        // Without a raw format there is no line to read in whole chunks.
        const std::uint64_t chunk = bpl ? kRawChunkLimit / bpl * bpl : 0;
        // The chunk is 0 without a format, and also when one line exceeds the limit; readRaw would
        // loop forever on it. Otherwise it is a whole number of lines: at 15300 bytes per line, 68
        // lines or 1040400 bytes.
        if (chunk == 0) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadFlashRAMData()\nno raw format");
        if (dwSize == 0) return;  // nothing to read, and maybe no buffer
        const std::uint64_t n = dwSize;
        // Bytes to read per byte delivered: 48-bit colour gives 2, 8-bit grey gives 1. The lower
        // bound of 1 covers depths below 8 bits per channel.
        const std::uint64_t scale = colour ? std::max<std::uint64_t>(f.BitsPerPixel / 24, 1) : std::max<std::uint64_t>(f.BitsPerPixel / 8, 1);
        if (colour && (f.Ability & kAbilityPlanes)) {
            const std::uint64_t wanted = sixteen ? n * scale : n;
            KSMFP_LOG("  CHANNEL_PER_CHANNEL.dwBufferSize <%d>", static_cast<int>(wanted));
            std::vector<std::uint8_t> work(wanted);
            // The channels are fetched by separate commands, classes 1 to 3, and laid one behind
            // the other. For 300 bytes they start at 0, 100 and 200.
            const std::uint64_t third = wanted / 3;
            for (std::uint16_t c = 1; c <= 3; ++c) readRaw(*m_pKSMFP_Driver, c, work.data() + (c - 1) * third, third, chunk);
            if (sixteen) {
                KSMFP_LOG("  CHANNEL_PER_CHANNEL.Discard_16bit_2_8bit");
                // Never more high bytes than the caller's buffer holds.
                KSMFP_DataType::Discard_16bit_2_8bit(work.data(), pBuffer, std::min(wanted, 2 * n));
            } else {
                std::memcpy(pBuffer, work.data(), n);
            }
            KSMFP_LOG("  CHANNEL_PER_CHANNEL.Pack_8bit_ChannelPerChannel_to_RGB");
            // Must follow the reduction to 8 bits, because it rearranges single-byte samples, in
            // place in the caller's buffer.
            KSMFP_DataType::Pack_8bit_ChannelPerChannel_to_RGB(pBuffer, n);
            return;
        }
        if (sixteen) {
            const std::uint64_t size = n * scale;
            KSMFP_LOG("  Raw data.dwBufferSize <%d>", static_cast<int>(size));
            std::vector<std::uint8_t> work(size);
            readRaw(*m_pKSMFP_Driver, 0, work.data(), size, chunk);
            KSMFP_LOG("  Raw data.Discard_16bit_2_8bit");
            KSMFP_DataType::Discard_16bit_2_8bit(work.data(), pBuffer, std::min(size, 2 * n));
        } else {
            readRaw(*m_pKSMFP_Driver, 0, pBuffer, n, chunk);
        }
        // Here the device sent everything in one stream, and only a tag value of exactly 1 asks
        // for the repacking by PixelPerLine.
        if (colour && rawDataTag21() == 1) {
            KSMFP_LOG("  Raw data.PackBYTE");
            ksmfp::PackBYTE(pBuffer, n, f.PixelPerLine);
        }
    });
}

BOOL CKG10::WriteFlashRAMData(BYTE* pBuffer, DWORD dwSize, BYTE) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (dwSize != 0 && !pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::WriteFlashRAMData()\nno data");
        // The size travels in the command itself; the last parameter of the function is not used.
        m_pKSMFP_Driver->SendGeneralCommand(kWriteRawOpcode, 0, dwSize, pBuffer);
    });
}

void CKG10::readRawLine(std::vector<std::uint8_t>& line, const KSMFP_RawFormat& fresh) {
    line.assign(rawBytesPerLine(fresh), 0);
    if (line.empty()) return;
    if (m_RawFormat.Ability & kAbilityPlanes) {
        const std::uint64_t third = line.size() / 3;
        for (std::uint16_t c = 1; c <= 3; ++c)
            if (third) m_pKSMFP_Driver->ReadRawData(c, line.data() + (c - 1) * third, third);
        return;
    }
    m_pKSMFP_Driver->ReadRawData(0, line.data(), line.size());
}

// Captures a single line with fixed settings and finds the darkest and brightest sample of each
// channel, with their pixel positions.
BOOL CKG10::GetRawDataInfo(LPRAWDATAINFO info) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (!info) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::GetRawDataInfo()\nno record");
        info->Ability1 = 3;
        for (int c = 0; c < 3; ++c) {
            info->max[c] = 0;
            // Starting at the extremes lets the first sample replace both, unless it equals the
            // start value. If no sample is examined, max 0 and min 0xFFFF are what the caller
            // sees.
            info->min[c] = 0xFFFF;
            info->ave[c] = 0;
        }
        // A local template, so the one prepared by SendRawDataControl and ShadingCalibration stays
        // as it was.
        KSMFP_RawParameter q {};
        q.LineNumber = 1;
        q.Resolution = 600;
        q.ScanMode = kRawColour;
        q.ScanSource = sourceOfRawType(info->RawDataType);
        q.RExposure = q.GExposure = q.BExposure = q.TrueGrayExposure = 100;
        q.RGain = q.GGain = q.BGain = q.TrueGrayGain = 100;
        q.Shading = 2;
        q.Flag = 1;
        m_pKSMFP_Driver->SendRawParameter(&q);
        KSMFP_RawFormat fresh {};
        m_pKSMFP_Driver->ReadRawFormat(&fresh);
        ksmfp::DumpKSMFP_RawFormat(&fresh);
        if (fresh.Ability & kAbilityNoRawData) KSMFP_THROW(ksmfp::kAllocateMemoryFailed, "at CKG10::GetRawDataInfo()");
        std::vector<std::uint8_t> line;
        readRawLine(line, fresh);
        const bool planar = (m_RawFormat.Ability & kAbilityPlanes) || rawDataTag21() != 0;
        // Also keeps PixelPerLine - 1 below from wrapping round to a huge last pixel.
        if (fresh.PixelPerLine == 0) return;
        std::uint64_t first = 0, last = fresh.PixelPerLine - 1u;
        if (fresh.Ability & kAbilitySideEdge) first = fresh.SideEdgePixel;
        // Tested second, so an effective range takes precedence over the side edge. last is capped
        // at the line's end; if first lies beyond it, the loop does not run.
        if (fresh.Ability & kAbilityEffRange) {
            first = fresh.FirstEffPixel;
            last = std::min<std::uint64_t>(fresh.LastEffPixel, fresh.PixelPerLine - 1u);
        }
        // Samples of 8 or 16 bits (little-endian), read only within the line.
        const std::uint64_t bps = fresh.BitsPerPixel >= 48 ? 2 : 1;
        const std::uint64_t plane = line.size() / 3;
        for (std::uint64_t i = first; i <= last; ++i) {
            for (int c = 0; c < 3; ++c) {
                // For pixel 10, channel 2, 8-bit samples and planes of 5100 bytes, the planar
                // offset is 2 * 5100 + 10 = 10210; interleaved it is 3 * 10 + 2 = 32.
                std::uint64_t off = planar ? c * plane + i * bps : (3 * i + c) * bps;
                // Skips samples that would reach past the line, and in planar data those that
                // would run into the next channel's plane.
                if (off + bps > line.size() || (planar && i * bps + bps > plane)) continue;
                // The low byte comes first: 0x34, 0x12 give 0x1234.
                std::uint16_t v = bps == 2 ? std::uint16_t(line[off] | line[off + 1] << 8) : line[off];
                // The strict comparison keeps the first position when the same extreme occurs
                // again.
                if (v > info->max[c]) {
                    info->max[c] = v;
                    info->maxIndex[c] = static_cast<WORD>(i);
                }
                if (v < info->min[c]) {
                    info->min[c] = v;
                    info->minIndex[c] = static_cast<WORD>(i);
                }
            }
        }
        ksmfp::DumpRAWDATAINFO(info);
    });
}
