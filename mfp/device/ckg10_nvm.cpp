// CKG10: the device's NVRAM tag stream mapped to and from NVMDATA, and the
// narrower non-volatile calls of the flat interface.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/device_info_tags.h"
#include "device/nvram_tags.h"
#include "device/record_dumps.h"
#include "device/sized_stream_reader.h"
#include "device/tag_lookup.h"
#include "os/debug.h"

namespace {

using namespace ksmfp::nvram;

// Fetches a record field by its byte offset, so the tables can drive all numeric fields through
// one routine. Widths other than 1 and 2 are treated as 4 bytes.
std::uint64_t readField(const NVMDATA& r, const NumberField& f) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r) + f.offset;
    switch (f.width) {
        case 1: return p[0];
        case 2: return ksmfp::getLE<std::uint16_t>(p);
        default: return ksmfp::getLE<std::uint32_t>(p);
    }
}

// Counterpart of readField. The value is cut to the field's width without a check: 300 stored in a
// one-byte field becomes 44.
void writeField(NVMDATA& r, const NumberField& f, std::uint64_t v) {
    auto* p = reinterpret_cast<std::uint8_t*>(&r) + f.offset;
    switch (f.width) {
        case 1: p[0] = static_cast<std::uint8_t>(v); break;
        case 2: ksmfp::putLE<std::uint16_t>(p, static_cast<std::uint16_t>(v)); break;
        default: ksmfp::putLE<std::uint32_t>(p, static_cast<std::uint32_t>(v)); break;
    }
}

// An unknown tag falls back to the first row instead of failing. Each tag in kWatchedTags
// therefore needs its own row in kNumberFields, or the comparison would use the wrong field.
const NumberField& numberField(std::uint32_t tag) {
    for (const NumberField& f : kNumberFields)
        if (f.tag == tag) return f;
    return kNumberFields[0];
}

bool findTag(const KSMFP_TagStream& s, std::uint32_t tag, std::uint32_t& n) { return s.searchbyTagIndex(tag, &n); }

// Overwrites a value only where the stream already has the tag. Tags the device did not send are
// skipped silently, so a write never adds entries to its layout.
void saveNumber(KSMFP_TagStream& s, std::uint32_t tag, std::uint64_t value) {
    std::uint32_t n = 0;
    if (findTag(s, tag, n)) s.SaveQWORD(&value, n, 0);
}

void saveText(KSMFP_TagStream& s, std::uint32_t tag, const char* text, std::uint32_t length) {
    std::uint32_t n = 0;
    if (findTag(s, tag, n)) s.Savenchars(text, n, length);
}

// Picks the log text by tag; every tag not named here gets the RollerCount text.
void logCompare(std::uint32_t tag, std::uint64_t device, std::uint64_t record) {
    const char* format = tag == kPadScanCount            ? "  temp(%d), pNvmData->PadScanCount(%d)"
                         : tag == kVerticalMagnification ? "  temp(%d), pNvmData->VerticalMagnification(%d)"
                         : tag == kPowerSavingTime       ? "  temp(%d), pNvmData->PowerSavingTime(%d)"
                                                         : "  temp(%d), pNvmData->RollerCount(%d)";
    KSMFP_LOG(format, static_cast<int>(device), static_cast<int>(record));
}

// True when one of the watched values differs from what the device holds.
bool watchedValuesDiffer(const KSMFP_TagStream& s, const NVMDATA& record) {
    // The loop does not stop at the first difference, so each watched tag found in the stream is
    // logged.
    bool differ = false;
    for (std::uint32_t tag : kWatchedTags) {
        std::uint32_t n = 0;
        if (!findTag(s, tag, n)) continue;
        const NumberField& f = numberField(tag);
        std::uint64_t device = 0;
        s.LoadQWORD(&device, n, 0);
        // Brings the device value to the record's unit before comparing: with deviceUnits of 60, a
        // stored 900 compares as 15.
        device /= f.deviceUnits;
        // The record can hold only the low bits, so the device value is cut the same way.
        // Otherwise a device count of 65537 would differ from its own record value, 1, on each
        // write.
        if (f.width == 2) device = static_cast<std::uint16_t>(device);
        if (f.width == 4) device = static_cast<std::uint32_t>(device);
        std::uint64_t value = readField(record, f);
        logCompare(tag, device, value);
        if (device != value) differ = true;
    }
    return differ;
}

// Pre-gamma index (3 bytes of bit fields, then two lists of samples).
struct PreGammaIndex {
    std::uint32_t sensor, channel, mode, count;
};

// Unpacks the first two bytes; the caller must supply them. For 0x2A, 0x04 the result is sensor 2,
// channel 1, mode 1 and count 4. The four-bit mask limits count to 15.
PreGammaIndex parsePreGamma(const std::uint8_t* p) {
    return {p[0] & 7u, (p[0] >> 3) & 3u, (p[0] >> 5) & 1u, p[1] & 15u};
}

[[noreturn]] void rejectPreGamma() {
    KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::SetMemberOfStructure()\nPRE_GAMMA_INDEX out of range");
}

// Both ends of a range belong to it. fillFactoryData leaves such tags uncleared.
bool isFactoryKept(std::uint32_t tag) {
    for (const TagRange& r : kFactoryKept)
        if (tag >= r.first && tag <= r.last) return true;
    return false;
}

}  // namespace

// Reads the whole stream from the device anew, so edits start from its present content. The
// callers here do this inside runLocked.
std::unique_ptr<KSMFP_TagStream> CKG10::readNvramStream() {
    std::vector<std::uint8_t> bytes = ksmfp::readSizedStream(*m_pKSMFP_Driver, &KSMFP_Driver::ReadNVRAM);
    return std::make_unique<KSMFP_TagStream>(bytes.data(), bytes.size());
}

// Sends the complete stream, not just the changed tags, so it should be based on a stream from
// readNvramStream.
void CKG10::sendNvramStream(const KSMFP_TagStream& stream) {
    m_pKSMFP_Driver->SendNVMData(stream.bytes().data(), stream.getTagStreamSize());
}

BOOL CKG10::ReadNVMData(LPNVMDATA pNvmData) {
    if (!pNvmData) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    return runLocked(OnSuccess::StoreErrors, [&] {
        std::unique_ptr<KSMFP_TagStream> s = readNvramStream();
        NVMDATA record;
        // Fields whose tag is missing from the device's stream must read as 0 rather than as stack
        // content.
        std::memset(&record, 0, sizeof record);
        for (const TextField& f : kTextFields) {
            std::uint32_t n = 0;
            if (findTag(*s, f.tag, n))
                s->Loadnchars(reinterpret_cast<char*>(&record) + f.offset, n, f.length);
        }
        for (const NumberField& f : kNumberFields) {
            std::uint32_t n = 0;
            if (!findTag(*s, f.tag, n)) continue;
            std::uint64_t v = 0;
            s->LoadQWORD(&v, n, 0);
            // The division drops a remainder: with deviceUnits of 60, a stored 930 is reported as
            // 15, and writing that record back would store 900.
            writeField(record, f, v / f.deviceUnits);
        }
        // The caller's record is filled only after the whole stream has been decoded, so an error
        // on the way leaves it untouched.
        std::memcpy(pNvmData, &record, sizeof record);
        ksmfp::DumpNVMDATA(&record);
    });
}

// Merges the record into a fresh stream and sends it only if a watched value changed. The caller
// must already hold the lock.
void CKG10::writeNvmRecord(const NVMDATA& record) {
    ksmfp::DumpNVMDATA(&record);
    std::unique_ptr<KSMFP_TagStream> s = readNvramStream();
    // Has to run before the saves below: they put the record's values into the stream, after which
    // no difference could be found.
    bool send = watchedValuesDiffer(*s, record);
    for (const TextField& f : kTextFields)
        saveText(*s, f.tag, reinterpret_cast<const char*>(&record) + f.offset, f.length);
    // Reverses the division made in ReadNVMData, for example 15 * 60 = 900.
    for (const NumberField& f : kNumberFields) saveNumber(*s, f.tag, readField(record, f) * f.deviceUnits);
    // A watched difference releases the whole stream, so changes to the other fields travel with
    // it. Without one, nothing is sent and the call still ends without an error.
    if (send) sendNvramStream(*s);
}

BOOL CKG10::WriteNVMData(LPNVMDATA pNvmData) {
    if (!pNvmData) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    NVMDATA record;
    std::memcpy(&record, pNvmData, sizeof record);
    return runLocked(OnSuccess::StoreErrors, [&] { writeNvmRecord(record); });
}

// Copies the front of the record. A shorter buffer gets only its first bytes, a longer one keeps
// zeros behind the record. With size 0 the device is still read, and the result tells whether that
// worked.
BOOL CKG10::ReadNVRAM(BYTE* lpbuf, DWORD size) {
    if (!lpbuf && size) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    if (size) std::memset(lpbuf, 0, size);
    NVMDATA record;
    BOOL ok = ReadNVMData(&record);
    if (ok && size) std::memcpy(lpbuf, &record, std::min<std::size_t>(size, sizeof record));
    KSMFP_LOG("  ret<%s>", ok ? "true" : "false");
    return ok;
}

// Acts on a single tag, kOverlayTag. Lower tags return FALSE without setting an error code, higher
// ones return TRUE without doing anything.
BOOL CKG10::SetNVRAMValue(void* pBuffer, DWORD dwBufferSize, WORD wTag) {
    if (wTag < kOverlayTag) {
        KSMFP_LOG("  MFP Not Support this tags!!");
        return FALSE;
    }
    if (wTag > kOverlayTag) return TRUE;
    if (!pBuffer && dwBufferSize) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // The current record is read first, so the fields outside the overlaid bytes go back with the
    // values the device reported.
    NVMDATA record;
    if (!ReadNVMData(&record)) return FALSE;
    // The record has room for 88 bytes from VerticalMagnification on; more
    // is not copied.
    if (dwBufferSize)
        std::memcpy(reinterpret_cast<std::uint8_t*>(&record) + kOverlayOffset, pBuffer,
                    std::min<std::size_t>(dwBufferSize, kOverlayRoom));
    return WriteNVMData(&record);
}

// Row i of kEdgeTags belongs to entry i of both arrays. Their order of flatbed, feeder front and
// feeder rear must match the table, and the table may not have more rows than the arrays have
// entries.
void CKG10::saveEdges(KSMFP_TagStream& s, const LeadingSizeEdgeData& e, BYTE scanMethod) {
    const SHORT leading[] = {e.FlatbedLeadingEdge, e.ADFFrontLeadingEdge, e.ADFRearLeadingEdge};
    const SHORT side[] = {e.FlatbedSideEdge, e.ADFFrontSideEdge, e.ADFRearSideEdge};
    for (std::size_t i = 0; i < std::size(kEdgeTags); ++i) {
        if (kEdgeTags[i].scanMethod != scanMethod) continue;
        // Edges can be negative. Widening through the signed 64-bit type keeps the sign: -5 is
        // stored as 0xFFFFFFFFFFFFFFFB, not as 65531.
        saveNumber(s, kEdgeTags[i].leading, static_cast<std::uint64_t>(static_cast<std::int64_t>(leading[i])));
        saveNumber(s, kEdgeTags[i].side, static_cast<std::uint64_t>(static_cast<std::int64_t>(side[i])));
        return;
    }
    // Reached only when no row matches; the caller then never gets to sending the stream.
    KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::SendEdgeData()\nScanMethod out of range");
}

BOOL CKG10::SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod) {
    if (!pEdgeData) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // Sends without comparing first, unlike writeNvmRecord, so even unchanged edges cause a write.
    return runLocked(OnSuccess::StoreErrors, [&] {
        std::unique_ptr<KSMFP_TagStream> s = readNvramStream();
        saveEdges(*s, *pEdgeData, ScanMethod);
        sendNvramStream(*s);
    });
}

// Changes only the stream in memory; sending it is the caller's part. data must hold at least the
// 4-byte index, which SetMemberOfStructure checks beforehand.
void CKG10::savePreGamma(KSMFP_TagStream& s, const std::uint8_t* data, DWORD size) {
    PreGammaIndex idx = parsePreGamma(data);
    // The three-bit field can hold 0 to 7, but kPreGammaBase is indexed with sensor - 1 for
    // sensors 1 to 5.
    if (idx.sensor < 1 || idx.sensor > 5) rejectPreGamma();
    std::uint32_t base = kPreGammaBase[idx.sensor - 1];
    bool colour = idx.mode == 1;
    // A count of zero means "clear". In colour mode this covers groups 0 to 2, each with a count
    // tag and two list tags, nine in all. The channel is not looked at here.
    if (idx.count == 0) {
        KSMFP_LOG("  dwdwPreGammaTagIndexsForZeroFieldNum=%u", colour ? 9u : 3u);
        for (std::uint32_t g = colour ? 0 : kGreyGroupOffset; g < (colour ? 3 : 4); ++g) {
            for (std::uint32_t off : {0u, kFirstListOffset, kSecondListOffset}) {
                std::uint32_t n = 0;
                if (findTag(s, base + g + off, n)) s.ZeroData(n);
            }
        }
        return;
    }
    // Colour needs a channel from 1 to 3, grey only accepts 0. This keeps idx.channel - 1 below
    // from wrapping round.
    if (colour ? idx.channel == 0 : idx.channel != 0) rejectPreGamma();
    // The two lists follow the 4-byte index; the caller's size bounds them.
    if (size < 4 + 4 * idx.count) rejectPreGamma();
    std::uint32_t countTag = colour ? base + idx.channel - 1 : base + kGreyGroupOffset;
    // Fifteen entries suffice because parsePreGamma masks the count to four bits.
    std::uint64_t first[15], second[15];
    for (std::uint32_t i = 0; i < idx.count; ++i) {
        // The lists lie one behind the other, two bytes per sample. With a count of 3 the first
        // occupies bytes 4 to 9 and the second bytes 10 to 15, so 16 bytes are needed.
        first[i] = ksmfp::getLE<std::uint16_t>(data + 4 + 2 * i);
        second[i] = ksmfp::getLE<std::uint16_t>(data + 4 + 2 * (idx.count + i));
    }
    saveNumber(s, countTag, idx.count);
    std::uint32_t n = 0;
    if (findTag(s, countTag + kFirstListOffset, n)) s.SavenQWORDs(first, n, idx.count);
    if (findTag(s, countTag + kSecondListOffset, n)) s.SavenQWORDs(second, n, idx.count);
}

BOOL CKG10::SetMemberOfStructure(KSDS_TAG StructureTag, KSDSM_TAG MemberTag, void* pData, DWORD dwSize,
                                 DWORD*) {
    // Accepts just one pair of tags. The size check guards the index bytes, which are dumped and
    // parsed before savePreGamma checks the lists.
    return runLocked(OnSuccess::StoreErrors, [&] {
        if (StructureTag != TAG_PRE_GAMMA || MemberTag != TAG_PRE_GAMMA_SAMPLE_LIST || !pData || dwSize < 4)
            KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::SetMemberOfStructure()\nunsupported tag");
        const auto* data = static_cast<const std::uint8_t*>(pData);
        ksmfp::DumpPRE_GAMMA_INDEX(data);
        std::unique_ptr<KSMFP_TagStream> s = readNvramStream();
        savePreGamma(*s, data, dwSize);
        sendNvramStream(*s);
    });
}

// Rebuilds the stream for a factory state: clear first, then fill in. The order matters, since
// clearing afterwards would wipe any new entry outside the kept ranges.
void CKG10::fillFactoryData(KSMFP_TagStream& s, const std::uint8_t* init) {
    for (std::uint32_t n = 0; n < s.getTagNumber(); ++n)
        if (!isFactoryKept(s.getTagIndex(n))) s.ZeroData(n);
    saveText(s, kSerialNumber, reinterpret_cast<const char*>(init + kInitSerialOffset), kInitSerialLength);
    saveNumber(s, kPowerSavingTime, kFactoryPowerSavingSeconds);
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The born date is the host's local date, not one from the device. tm_year counts from 1900
    // and tm_mon from 0, so 125 and 0 are saved as 2025 and 1.
    saveNumber(s, kBornYear, static_cast<std::uint64_t>(local.tm_year + 1900));
    saveNumber(s, kBornMonth, static_cast<std::uint64_t>(local.tm_mon + 1));
    saveNumber(s, kBornDay, static_cast<std::uint64_t>(local.tm_mday));

    // Nothing supplies a model text to the factory initialisation, so it
    // stays empty and the device's own vendor text is used.
    std::string model;
    saveText(s, kFormalName, model.c_str(), static_cast<std::uint32_t>(model.size()));
    bool ownBrand = strcasecmp(model.c_str(), "KJ10") == 0 || strcasecmp(model.c_str(), "KJ11") == 0 ||
                    strcasecmp(model.c_str(), "KJ20") == 0;
    std::vector<char> vendor;
    std::uint32_t n = 0;
    if (ownBrand) {
        vendor.assign({'M', 'O', 'R', 'A', 'V', 'E', 'X'});
    } else if (m_pKSMFP_TagStream && m_pKSMFP_TagStream->searchbyTagIndex(ksmfp::info::kVendor, &n)) {
        vendor.resize(m_pKSMFP_TagStream->getDataSize(n));
        m_pKSMFP_TagStream->Loadchars(vendor.data(), n, vendor.size());
    }
    saveText(s, kFactoryVendor, vendor.data(), static_cast<std::uint32_t>(vendor.size()));
    char code[64];
    // Each byte becomes two lower-case hex digits after the model text: 0x0A, 0x1B, 0x2C give
    // "0a1b2c".
    int len = std::snprintf(code, sizeof code, "%s%02x%02x%02x", model.c_str(), init[kInitModelBytesOffset],
                            init[kInitModelBytesOffset + 1], init[kInitModelBytesOffset + 2]);
    saveText(s, kFactoryModelCode, code, static_cast<std::uint32_t>(len));
    saveText(s, kFactoryCode, reinterpret_cast<const char*>(init + kInitCodeOffset), kInitCodeLength);
}

BOOL CKG10::InitializeNVM(LPInitNVMData pNvmData) {
    if (!pNvmData) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // Read as plain bytes through the kInit offsets, so the caller's record must extend to the end
    // of the last field taken in fillFactoryData.
    const auto* init = reinterpret_cast<const std::uint8_t*>(pNvmData);
    return runLocked(OnSuccess::KeepErrors, [&] {
        std::unique_ptr<KSMFP_TagStream> s = readNvramStream();
        fillFactoryData(*s, init);
        sendNvramStream(*s);
    });
}

// Tests the memory by writing marker values, reading them back and restoring the first record. It
// writes to the device, so it is more than a query.
BOOL CKG10::TestNVM() {
    NVMDATA a, c;
    if (!ReadNVMData(&a)) return FALSE;
    NVMDATA b = a;
    b.BornMonth = 2;
    b.BornDay = 1;
    b.BornYear = 3;
    b.FirstScanMonth = 5;
    b.FirstScanDay = 4;
    b.FirstScanYear = 6;
    // Changed as well, but left out of the comparison below.
    b.PowerSavingTime = 99;
    if (!WriteNVMData(&b)) return FALSE;
    // The read comes first in the chain, so c is compared only once it has been filled.
    bool same = ReadNVMData(&c) && b.BornMonth == c.BornMonth && b.BornDay == c.BornDay &&
                b.BornYear == c.BornYear && b.FirstScanMonth == c.FirstScanMonth &&
                b.FirstScanDay == c.FirstScanDay && b.FirstScanYear == c.FirstScanYear;
    // Runs whatever the comparison gave, and a failed restore makes the whole test fail.
    bool restored = WriteNVMData(&a) != FALSE;
    return same && restored ? TRUE : FALSE;
}

DWORD CKG10::TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion) {
    KSMFP_LOG("  wDirection=%d, wLines=%d, byPortion=%d", wDirection, wLines, byPortion);
    std::uint64_t optical = ksmfp::info::kDefaultOpticalResolution;
    // Errors from the query stop here, since this function reports no failure; optical then keeps
    // its default value.
    try {
        optical = opticalResolution();
    } catch (const KSMFP_Error&) {
        // an unreadable optical resolution counts as missing
    }
    // Converts scan lines from optical to base resolution: at an optical resolution of twice the
    // base, 100 lines become 50. A resolution of 0 gives 0 instead of a division by zero.
    auto value = static_cast<std::uint16_t>(optical ? std::uint64_t(wLines) * ksmfp::info::kBaseResolution / optical : 0);
    switch (byPortion) {
        case 0: m_TuneScanSet.TailLength = value; KSMFP_LOG("  m_TuneScanSet.TailLength=%d", value); break;
        case 1: m_TuneScanSet.HeadLength = value; KSMFP_LOG("  m_TuneScanSet.HeadLength=%d", value); break;
        case 2: m_TuneScanSet.LeftLength = value; KSMFP_LOG("  m_TuneScanSet.LeftLength=%d", value); break;
        case 3: m_TuneScanSet.RightLength = value; KSMFP_LOG("  m_TuneScanSet.RightLength=%d", value); break;
        // An unknown portion changes nothing, yet the function still returns 1.
        default: break;
    }
    return 1;
}
