// CKG10: the two ability records, built from the device-information stream
// and the capability block that InitializeScanner read.
#include <cstring>
#include <vector>

#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/device_info_tags.h"
#include "device/record_dumps.h"
#include "device/tag_lookup.h"
#include "os/debug.h"

namespace {

using namespace ksmfp::info;

// Turns the tag lists and maxima of the device-information stream, plus the capability bits, into
// the two fixed ability records. Scan modes and sources are range-checked and then used as table
// indexes, and their table rows are ORed together, so the order of a list and repeated entries do
// not matter. Each record is built in a local copy and replaces the member only when the whole
// build succeeded; a KSMFP_Error on the way leaves the previous record in place and becomes the
// last errors. The capability block is optional here, while the required tags are not.
constexpr std::uint64_t kHighestMode = 5;
constexpr std::uint64_t kHighestSource = 3;

// Per scan mode 0 to 5: what it adds to each bit set.
struct ModeBits {
    std::uint8_t dataWidth, imageType;             // SCANNERABILITY
    std::uint8_t imageTypeEx, channels, bitsPerCh;  // SCANNERABILITYEX
};
// Indexed directly by scan mode, so checkModes must run first. Rows are ORed: modes 1 and 5
// together give a DataWidth of 0x88 | 0x01 = 0x89 and an ImageType of 0x80 | 0x20 = 0xA0.
constexpr ModeBits kModeBits[kHighestMode + 1] = {
    {0x80, 0x80, 0x80, 0x80, 0x80}, {0x88, 0x80, 0x80, 0x80, 0x88}, {0x88, 0x80, 0x80, 0x80, 0x88},
    {0x88, 0x80, 0x80, 0x80, 0x88}, {0x88, 0x80, 0x80, 0x80, 0x88}, {0x01, 0x20, 0x20, 0x40, 0x10},
};

// Per scan source 0 to 3 (flatbed, feeder front, feeder rear, both sides).
constexpr std::uint8_t kSourceBits[kHighestSource + 1] = {0x80, 0x40, 0x40, 0x44};
constexpr std::uint8_t kFlatbed = 0x80;
constexpr std::uint8_t kFeeder = 0x40;
// Never in the source table: sourceBits adds it when the list yields both other bits.
constexpr std::uint8_t kFlatbedAndFeeder = 0x20;
// Added to the method bits for the extended record only. Its low byte is 0, so the sum keeps them
// intact: 0xE0 becomes 0x12E0.
constexpr std::uint16_t kExScanMethodBase = 0x1200;

// Capability bits and what each adds to a word of the extended record.
enum class Word { Capability, Capability2, FunctionSupport2, Capability3 };
// One row per effect, not per bit: bit 11 has two rows because it changes two different words.
struct CapabilityBit {
    std::uint32_t bit;
    Word word;
    std::uint32_t value;
};
constexpr CapabilityBit kCapabilityBits[] = {
    {8, Word::Capability, 0x200},         {2, Word::Capability, 0x20000},
    {0, Word::Capability2, 0x8000},       {7, Word::Capability2, 0x80000},
    {5, Word::Capability2, 0x1000000},    {6, Word::FunctionSupport2, 0x100},
    {11, Word::FunctionSupport2, 0x8000}, {10, Word::Capability3, 0x100},
    {11, Word::Capability3, 0x10000},
};

constexpr std::uint32_t kCapabilityBase = 0x17000000;
constexpr std::uint32_t kTrueGrayCapability = 0x10;
constexpr std::uint32_t kFunctionSupport = 0x2712BF7;
// Differs from the value without a feeder only in bit 0x8.
constexpr std::uint32_t kFunctionSupportFeeder = 0x2712BFF;
constexpr std::uint32_t kCapability2Base = 0x182;
constexpr std::uint32_t kCapability2Duplex = 0x2000;
constexpr std::uint32_t kCapability2MissingMode = 0x10000;
constexpr std::uint32_t kCapability2HorzOverscan = 0x400000;
constexpr std::uint32_t kFunctionSupport2Base = 4;
constexpr std::uint32_t kFunctionSupport2VertOverscan = 0x80;

// Leaves the build by exception, so a value outside the tables is never used as an index and the
// stored record stays as it was.
[[noreturn]] void badValue(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "at CKG10::GetInternalAbility()\n%s out of range", what);
    KSMFP_THROW(ksmfp::kUnknownError, text);
}

// Folds the source list into method bits. Sources 0 and 1 give 0x80 | 0x40 = 0xC0, and the
// combined bit makes it 0xE0; source 3 alone gives 0x44. An empty list gives 0, which also means
// no sizes are read later.
std::uint8_t sourceBits(const std::vector<std::uint64_t>& sources) {
    std::uint8_t bits = 0;
    for (std::uint64_t s : sources) {
        if (s > kHighestSource) badValue("scan source");
        bits |= kSourceBits[s];
    }
    // Tested after the loop, because the two sources may come in either order. Source 3 counts as
    // a feeder too, since 0x44 contains 0x40.
    if ((bits & kFlatbed) && (bits & kFeeder)) bits |= kFlatbedAndFeeder;
    return bits;
}

// Covers the whole list before the first table lookup, so the loops that follow can index without
// a check of their own.
void checkModes(const std::vector<std::uint64_t>& modes) {
    for (std::uint64_t m : modes)
        if (m > kHighestMode) badValue("scan mode");
}

bool offered(const std::vector<std::uint64_t>& list, std::uint64_t value) {
    for (std::uint64_t v : list)
        if (v == value) return true;
    return false;
}

// Keeps the low 16 bits, the width of the record fields; 65536 would come out as 0.
std::uint16_t word16(std::uint64_t v) { return static_cast<std::uint16_t>(v); }

// The first of a pair of overscan tags, and the second only when the first
// exists; true when either maximum is not 0.
bool overscanOffered(const KSMFP_TagStream* s, std::uint32_t first, std::uint32_t second) {
    std::uint64_t v = 0;
    if (!ksmfp::loadMax(s, first, v)) return false;
    if (v != 0) return true;
    return ksmfp::loadMax(s, second, v) && v != 0;
}

// Serves both records, which share these field names. A size tag is required only when its source
// is offered, so a flatbed-only device needs no feeder tags; the skipped fields keep the 0 from
// the builder's memset.
template <typename Record>
void fillSizes(const KSMFP_TagStream* s, std::uint32_t methodBits, Record& a) {
    if (methodBits & kFlatbed) {
        a.FlatbedMaxWidth = word16(ksmfp::requireMax(s, kFlatbedWidth));
        a.FlatbedMaxLength = word16(ksmfp::requireMax(s, kFlatbedLength));
    }
    if (methodBits & kFeeder) {
        a.ADFMaxWidth = word16(ksmfp::requireMax(s, kAdfWidth));
        a.ADFMaxLength = word16(ksmfp::requireMax(s, kAdfLength));
    }
}

// The fallback applies only when the tag yields no value. A value that is present is cut to 8
// bits, whatever its size.
std::uint8_t pixelBound(const KSMFP_TagStream* s, std::uint32_t tag, std::uint8_t fallback) {
    std::uint64_t v = 0;
    return ksmfp::loadFirst(s, tag, v) ? static_cast<std::uint8_t>(v) : fallback;
}

}  // namespace

// Both builders call this, so the two records report the same optical resolution, the default
// included.
std::uint64_t CKG10::opticalResolution() const {
    std::uint64_t v = 0;
    return ksmfp::loadFirst(m_pKSMFP_TagStream.get(), kOpticalResolution, v) ? v : kDefaultOpticalResolution;
}

void CKG10::buildAbility(SCANNERABILITY& a) const {
    const KSMFP_TagStream* s = m_pKSMFP_TagStream.get();
    // Needed before anything else: the caller passes an uninitialised local, and the bit fields
    // below are only ORed into.
    std::memset(&a, 0, sizeof a);
    ksmfp::loadText(s, kModel, a.Model, sizeof a.Model);
    // The fallback copies four characters and no terminator; the zero after them comes from the
    // memset.
    if (!ksmfp::loadText(s, kFirmware, a.FirmwareVersion, sizeof a.FirmwareVersion))
        std::memcpy(a.FirmwareVersion, "0.00", 4);
    a.OpticalRes = word16(opticalResolution());
    a.MaxXRes = word16(ksmfp::requireMax(s, kXResolution));
    a.MaxYRes = word16(ksmfp::requireMax(s, kYResolution));
    std::vector<std::uint64_t> modes = ksmfp::requireList(s, kScanMode);
    checkModes(modes);
    for (std::uint64_t m : modes) {
        a.DataWidth |= kModeBits[m].dataWidth;
        a.ImageType |= kModeBits[m].imageType;
    }
    a.HasExtendAbility = 1;
    // Must precede fillSizes, which uses these bits to decide which sizes to read.
    a.ScanMethod = sourceBits(ksmfp::requireList(s, kScanSource));
    fillSizes(s, a.ScanMethod, a);
}

// Repeats the checks of buildAbility instead of reading its record, so either record can be built
// without the other.
void CKG10::buildAbilityEx(SCANNERABILITYEX& a) const {
    const KSMFP_TagStream* s = m_pKSMFP_TagStream.get();
    std::memset(&a, 0, sizeof a);
    ksmfp::loadText(s, kVendor, a.VendorName, sizeof a.VendorName);
    ksmfp::loadText(s, kModel, a.ModelName, sizeof a.ModelName);
    if (!ksmfp::loadText(s, kFirmware, a.FirmwareVersion, sizeof a.FirmwareVersion))
        std::memcpy(a.FirmwareVersion, "0.00", 4);
    std::memcpy(a.PortType, "USB", 3);
    std::memcpy(a.PortAddress, "None", 4);

    std::vector<std::uint64_t> sources = ksmfp::requireList(s, kScanSource);
    std::uint8_t methodBits = sourceBits(sources);
    a.ScanMethod = static_cast<std::uint16_t>(methodBits + kExScanMethodBase);
    // Looks for source 3 itself, because separate front and rear sources set the feeder bit
    // without offering both sides. The base value is ORed in further down and keeps this bit.
    if (offered(sources, 3)) a.ScannerCapability2 |= kCapability2Duplex;

    a.LineartPixelBound = pixelBound(s, kLineartPixelBound, 8);
    // Raises smaller reported values: 1 or 4 becomes 8, while 16 stays. The grey and colour bounds
    // have no such floor.
    if (a.LineartPixelBound < 8) a.LineartPixelBound = 8;
    KSMFP_LOG("  GetInternalAbilityEx.LineartPixelBound=%d", a.LineartPixelBound);
    a.GrayPixelBound = pixelBound(s, kGrayPixelBound, 1);
    KSMFP_LOG("  GetInternalAbilityEx.GrayPixelBound=%d", a.GrayPixelBound);
    a.ColorPixelBound = pixelBound(s, kColorPixelBound, 1);
    KSMFP_LOG("  GetInternalAbilityEx.ColorPixelBound=%d", a.ColorPixelBound);
    a.HalftonePixelBound = 8;
    a.ErrorDiffusionPixelBound = 8;
    a.Gray4bitsPixelBound = 2;

    fillSizes(s, methodBits, a);
    a.OpticalRes = word16(opticalResolution());
    a.MaxGrayXRes = a.MaxColorXRes = word16(ksmfp::requireMax(s, kXResolution));
    a.MaxGrayYRes = a.MaxColorYRes = word16(ksmfp::requireMax(s, kYResolution));

    std::vector<std::uint64_t> modes = ksmfp::requireList(s, kScanMode);
    checkModes(modes);
    for (std::uint64_t m : modes) {
        a.ImageType |= kModeBits[m].imageTypeEx;
        a.ChannelsPerPixel |= kModeBits[m].channels;
        a.BitsPerChannel |= kModeBits[m].bitsPerCh;
    }

    a.ScannerCapability = kCapabilityBase;
    if (offered(modes, 4)) a.ScannerCapability |= kTrueGrayCapability;
    a.DriverFunctionSupport = (methodBits & kFeeder) ? kFunctionSupportFeeder : kFunctionSupport;
    a.ScannerCapability2 |= kCapability2Base;
    if (overscanOffered(s, kOverscanLeft, kOverscanRight)) a.ScannerCapability2 |= kCapability2HorzOverscan;
    // One absent mode of the three is enough: a list of 1 and 3 sets the bit, a list of 1, 2 and 3
    // does not.
    if (!offered(modes, 1) || !offered(modes, 2) || !offered(modes, 3))
        a.ScannerCapability2 |= kCapability2MissingMode;
    a.DriverFunctionSupport2 = kFunctionSupport2Base;
    if (overscanOffered(s, kOverscanHead, kOverscanTail)) a.DriverFunctionSupport2 |= kFunctionSupport2VertOverscan;

    const KSMFP_BitStream* caps = m_pKSMFP_BitStream.get();
    for (const CapabilityBit& c : kCapabilityBits) {
        // Without a capability block each row is skipped and the words keep what the tags and base
        // values gave them.
        if (!caps || !caps->CheckBit(c.bit)) continue;
        switch (c.word) {
            case Word::Capability: a.ScannerCapability |= c.value; break;
            case Word::Capability2: a.ScannerCapability2 |= c.value; break;
            case Word::FunctionSupport2: a.DriverFunctionSupport2 |= c.value; break;
            case Word::Capability3: a.ScannerCapability3 |= c.value; break;
        }
    }
}

// With no device found it returns FALSE and leaves the last errors alone. Success does not touch
// them either; only a caught failure stores a code, after the warning is cleared.
BOOL CKG10::GetInternalAbility() {
    if (!m_bDeviceFound) return FALSE;
    try {
        SCANNERABILITY a;
        buildAbility(a);
        m_ScannerAbility = a;
        ksmfp::DumpSCANNERABILITY(&m_ScannerAbility);
        clearWarning();
        return TRUE;
    } catch (const KSMFP_Error& e) {
        clearWarning();
        setLastErrors(codeOf(e));
        return FALSE;
    }
}

// Unlike GetInternalAbility, this stores the last errors on success too, so kSuccess replaces an
// earlier code. The failure code is taken before the warning is cleared.
BOOL CKG10::GetInternalAbilityEx() {
    if (!m_bDeviceFound) return FALSE;
    std::uint32_t code = ksmfp::kSuccess;
    try {
        SCANNERABILITYEX a;
        buildAbilityEx(a);
        m_ScannerAbilityEx = a;
        ksmfp::DumpSCANNERABILITYEX(&m_ScannerAbilityEx);
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    }
    clearWarning();
    setLastErrors(code);
    return code == ksmfp::kSuccess ? TRUE : FALSE;
}
