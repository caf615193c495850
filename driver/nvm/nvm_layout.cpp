/*
 * Describes the record's fields in one table and drives both byte-order conversion and logging
 * from it, so that the two agree on places and widths. Fields common to both versions carry
 * version-1 offsets, which PlaceOf and WidthOf adjust for version 2. SwapNvmRecord converts in
 * place, while LogNvmRecord reads numbers as host values and so needs a record that is already in
 * host order.
 */
#include "nvm/nvm_layout.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "log/driver_log.h"
#include "os/ks_byte_order.h"

namespace {

enum class NvmKind : uint8_t {
    Number,  // a BYTE, WORD or DWORD, swapped between device and host order
    Size,    // the record's size: a BYTE in version 1, a WORD in version 2
    Text,    // characters, up to the first zero
    Bytes,   // bytes shown in hex
};

// One row of the table. A wrong offset or width here makes the swap reverse bytes of a
// neighbouring field, so rows must not overlap in either version.
struct NvmField {
    const char* name;
    uint32_t offset;  // in the version-1 record; version-2-only fields: their own offset
    uint8_t width;    // bytes
    bool v2Only;
    NvmKind kind;
};

// Every field of the record in its order, as the whole read logs them.
const NvmField kFields[] = {
    {"CtrlID", 0, 2, false, NvmKind::Number},
    {"Version", KS_NVM_VERSION, 1, false, NvmKind::Number},
    {"Size", KS_NVM_SIZE, 1, false, NvmKind::Size},
    {"PadScanCount", 4, 4, false, NvmKind::Number},
    {"ADFSingleModeScanCount", 8, 4, false, NvmKind::Number},
    {"ADFDuplexModeScanCount", 12, 4, false, NvmKind::Number},
    {"FlatbedScanCount", 16, 4, false, NvmKind::Number},
    {"LeadingEdgeFlatbed", 20, 2, false, NvmKind::Number},
    {"SideEdgeFlatbed", 22, 2, false, NvmKind::Number},
    {"LeadingEdgeADFFrontPage", 24, 2, false, NvmKind::Number},
    {"SideEdgeADFFrontPage", 26, 2, false, NvmKind::Number},
    {"LeadingEdgeADFRearPage", 28, 2, false, NvmKind::Number},
    {"SideEdgeADFRearPage", 30, 2, false, NvmKind::Number},
    {"BornMonth", 32, 2, false, NvmKind::Number},
    {"BornDay", 34, 2, false, NvmKind::Number},
    {"BornYear", 36, 2, false, NvmKind::Number},
    {"FirstScanMonth", 38, 2, false, NvmKind::Number},
    {"FirstScanDay", 40, 2, false, NvmKind::Number},
    {"FirstScanYear", 42, 2, false, NvmKind::Number},
    {"VerticalMagnification", 44, 2, false, NvmKind::Number},
    {"HorizontalMagnification", 46, 2, false, NvmKind::Number},
    {"CCDType", 48, 1, false, NvmKind::Number},
    {"ScanSpeed", 49, 1, false, NvmKind::Number},
    {"SN", KS_NVM_SN, KS_NVM_SN_BYTES, false, NvmKind::Text},
    {"PowerSavingTime", 74, 2, false, NvmKind::Number},
    {"Reserved", 76, 1, false, NvmKind::Number},
    {"RollerCount", 77, 4, false, NvmKind::Number},
    {"MultifeedCount", 81, 4, false, NvmKind::Number},
    {"JamCount", 85, 4, false, NvmKind::Number},
    {"ReserveForFirmware", 89, 1, false, NvmKind::Number},
    {"IdentifyInfo", 90, 16, false, NvmKind::Bytes},
    {"FormalName", 106, 16, false, NvmKind::Text},
    {"byte122", 122, 1, false, NvmKind::Number},
    {"PreFeed", 123, 1, false, NvmKind::Number},
    {"PreFeedTime", 124, 1, false, NvmKind::Number},
    {"FunctionIndex", 125, 1, false, NvmKind::Number},
    {"PowerOffTime", 126, 2, false, NvmKind::Number},
    {"PowerOnTime", 128, 4, false, NvmKind::Number},
    {"ReverseRollerCount", 133, 4, true, NvmKind::Number},
    {"PickupRollerCount", 137, 4, true, NvmKind::Number},
    {"PadLife", 141, 4, true, NvmKind::Number},
    {"ReverseRollerLife", 145, 4, true, NvmKind::Number},
    {"PickupRollerLife", 149, 4, true, NvmKind::Number},
    {"ERPSettingTime", 153, 2, true, NvmKind::Number},
    {"ADFRollerLife", 155, 4, true, NvmKind::Number},
    {"FrictionRollerCount", 159, 4, true, NvmKind::Number},
    {"FrictionRollerLife", 163, 4, true, NvmKind::Number},
    {"LowInkCartridgeWarning", 167, 1, true, NvmKind::Number},
    {"CleanCounter", 168, 4, true, NvmKind::Number},
};

// The version-2 record holds its size as a WORD.
uint8_t WidthOf(const NvmField& f, uint8_t version)
{
    // Only the size field changes width between versions; as a WORD it has to be swapped, while
    // the version-1 BYTE is left alone.
    return f.kind == NvmKind::Size && version == 2 ? 2 : f.width;
}

// Copies the value out instead of casting the pointer, since fields such as RollerCount at offset
// 77 are unaligned. A width other than 1 or 2 is read as four bytes.
uint32_t NumberAt(const uint8_t* p, uint8_t width)
{
    if (width == 1)
        return p[0];
    if (width == 2) {
        uint16_t w;
        std::memcpy(&w, p, sizeof(w));
        return w;
    }
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The device's characters up to the first zero; a byte that is not a
// printable character shows as '.', so that a record cannot break the log's
// lines.
std::string TextAt(const uint8_t* p, uint8_t width)
{
    std::string text;
    // The width bounds the loop because a text that fills its field has no terminating zero.
    for (uint8_t i = 0; i < width && p[i] != 0; ++i)
        text += p[i] >= 0x20 && p[i] < 0x7F ? char(p[i]) : '.';
    return text;
}

std::string HexAt(const uint8_t* p, uint8_t width)
{
    std::string text;
    char byte[4];
    for (uint8_t i = 0; i < width; ++i) {
        // Four characters are just enough for a separating space, two hex digits and the
        // terminator. The first byte has no space, so 0x0A and 0xFF give "0a ff".
        std::snprintf(byte, sizeof(byte), i == 0 ? "%02x" : " %02x", p[i]);
        text += byte;
    }
    return text;
}

// Version-2-only fields already hold their final offset. Sending them through NvmFieldOffset would
// move them a second time, for example ReverseRollerCount from 133 to 134.
uint32_t PlaceOf(const NvmField& f, uint8_t version)
{
    return f.v2Only ? f.offset : NvmFieldOffset(version, f.offset);
}

}  // namespace

uint32_t NvmRecordSize(uint8_t deviceVersion)
{
    // The 0 for an unknown version means that no record layout exists; callers use the result
    // directly as a copy length.
    return deviceVersion == 1 ? KS_NVM_RECORD_V1 : (deviceVersion == 2 ? KS_NVM_RECORD_V2 : 0);
}

uint32_t NvmFieldOffset(uint8_t deviceVersion, uint32_t v1Offset)
{
    // The size field starts at 3 in both versions but takes bytes 3 and 4 in version 2, so
    // everything from offset 4 on moves by one. The born month goes from 32 to 33, while the
    // version byte stays at 2. PowerOnTime then covers 129 to 132, right before the first
    // version-2-only field at 133.
    return deviceVersion == 2 && v1Offset >= 4 ? v1Offset + 1 : v1Offset;
}

// Reversing bytes is its own inverse, so a second call restores the record. The version must be
// the one the record is laid out in, because it decides both the offsets and which fields exist.
void SwapNvmRecord(uint8_t* record, uint8_t version)
{
    for (const NvmField& f : kFields) {
        // Version-2-only offsets start at 133, beyond the 132 bytes of a version-1 record, so they
        // must be skipped there. Text and hex fields are byte sequences without an order to
        // convert.
        if ((f.v2Only && version != 2) || f.kind == NvmKind::Text || f.kind == NvmKind::Bytes)
            continue;
        uint8_t* p = record + PlaceOf(f, version);
        const uint8_t width = WidthOf(f, version);
        if (width == 2)
            DeviceToHostWORDPtr(p);
        else if (width == 4)
            DeviceToHostDWORDPtr(p);
    }
}

void LogNvmRecord(const uint8_t* record, uint8_t version)
{
    // Leaves early so that no strings are built when the level would not show them.
    if (GetDebugLevel() < 1)
        return;
    for (const NvmField& f : kFields) {
        if (f.v2Only && version != 2)
            continue;
        const uint8_t* p = record + PlaceOf(f, version);
        if (f.kind == NvmKind::Text)
            DbgPrintf(1, "NVMData.%s = %s", f.name, TextAt(p, f.width).c_str());
        else if (f.kind == NvmKind::Bytes)
            DbgPrintf(1, "NVMData.%s = %s", f.name, HexAt(p, f.width).c_str());
        else
            DbgPrintf(1, "NVMData.%s = %i", f.name, static_cast<int>(NumberAt(p, WidthOf(f, version))));
    }
}
