#include "nvm/nvm_layout.h"

#include <cstring>

#include "log/driver_log.h"
#include "os/ks_byte_order.h"

namespace {

struct NvmField {
    const char* name;
    uint32_t offset;  // in the version-1 record; version-2-only fields: their own offset
    uint8_t width;
    bool v2Only;
};

const NvmField kFields[] = {
    {"CtrlID", 0, 2, false},
    {"PadScanCount", 4, 4, false},
    {"ADFSingleModeScanCount", 8, 4, false},
    {"ADFDuplexModeScanCount", 12, 4, false},
    {"FlatbedScanCount", 16, 4, false},
    {"LeadingEdgeFlatbed", 20, 2, false},
    {"SideEdgeFlatbed", 22, 2, false},
    {"LeadingEdgeADFFrontPage", 24, 2, false},
    {"SideEdgeADFFrontPage", 26, 2, false},
    {"LeadingEdgeADFRearPage", 28, 2, false},
    {"SideEdgeADFRearPage", 30, 2, false},
    {"BornMonth", 32, 2, false},
    {"BornDay", 34, 2, false},
    {"BornYear", 36, 2, false},
    {"FirstScanMonth", 38, 2, false},
    {"FirstScanDay", 40, 2, false},
    {"FirstScanYear", 42, 2, false},
    {"VerticalMagnification", 44, 2, false},
    {"HorizontalMagnification", 46, 2, false},
    {"CCDType", 48, 1, false},
    {"ScanSpeed", 49, 1, false},
    {"PowerSavingTime", 74, 2, false},
    {"RollerCount", 77, 4, false},
    {"MultifeedCount", 81, 4, false},
    {"JamCount", 85, 4, false},
    {"PreFeed", 123, 1, false},
    {"PreFeedTime", 124, 1, false},
    {"FunctionIndex", 125, 1, false},
    {"PowerOffTime", 126, 2, false},
    {"PowerOnTime", 128, 4, false},
    {"ReverseRollerCount", 133, 4, true},
    {"PickupRollerCount", 137, 4, true},
    {"PadLife", 141, 4, true},
    {"ReverseRollerLife", 145, 4, true},
    {"PickupRollerLife", 149, 4, true},
    {"ERPSettingTime", 153, 2, true},
    {"ADFRollerLife", 155, 4, true},
    {"FrictionRollerCount", 159, 4, true},
    {"FrictionRollerLife", 163, 4, true},
    {"LowInkCartridgeWarning", 167, 1, true},
    {"CleanCounter", 168, 4, true},
};

uint32_t PlaceOf(const NvmField& f, uint8_t version)
{
    return f.v2Only ? f.offset : NvmFieldOffset(version, f.offset);
}

}  // namespace

uint32_t NvmRecordSize(uint8_t deviceVersion)
{
    return deviceVersion == 1 ? KS_NVM_RECORD_V1 : (deviceVersion == 2 ? KS_NVM_RECORD_V2 : 0);
}

uint32_t NvmFieldOffset(uint8_t deviceVersion, uint32_t v1Offset)
{
    return deviceVersion == 2 && v1Offset >= 4 ? v1Offset + 1 : v1Offset;
}

void SwapNvmRecord(uint8_t* record, uint8_t version)
{
    if (version == 2)
        DeviceToHostWORDPtr(record + KS_NVM_SIZE);
    for (const NvmField& f : kFields) {
        if (f.v2Only && version != 2)
            continue;
        uint8_t* p = record + PlaceOf(f, version);
        if (f.width == 2)
            DeviceToHostWORDPtr(p);
        else if (f.width == 4)
            DeviceToHostDWORDPtr(p);
    }
}

void LogNvmRecord(const uint8_t* record, uint8_t version)
{
    for (const NvmField& f : kFields) {
        if (f.v2Only && version != 2)
            continue;
        const uint8_t* p = record + PlaceOf(f, version);
        uint32_t v = 0;
        if (f.width == 1) {
            v = p[0];
        } else if (f.width == 2) {
            uint16_t w;
            std::memcpy(&w, p, sizeof(w));
            v = w;
        } else {
            std::memcpy(&v, p, sizeof(v));
        }
        DbgPrintf(1, "NVMData.%s = %i", f.name, static_cast<int>(v));
    }
}
