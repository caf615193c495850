// The NVRAM tag stream's tags and the NVMDATA fields they carry.
#ifndef KSMFP_NVRAM_TAGS_H
#define KSMFP_NVRAM_TAGS_H

#include <cstddef>
#include <cstdint>

#include "flat_records.h"

namespace ksmfp::nvram {

struct NumberField {
    std::uint32_t tag;
    std::size_t offset;
    std::uint8_t width;          // bytes in NVMDATA
    std::uint32_t deviceUnits;   // device units per record unit (seconds per minute)
};

struct TextField {
    std::uint32_t tag;
    std::size_t offset;
    std::uint32_t length;
};

#define KSMFP_NUM(tag, field, units) {tag, offsetof(NVMDATA, field), sizeof(NVMDATA::field), units}

constexpr TextField kTextFields[] = {
    {0x10001, offsetof(NVMDATA, SN), 24},
    {0x10002, offsetof(NVMDATA, FormalName), 16},
    {0x10003, offsetof(NVMDATA, IdentifyInfo), 16},
};

constexpr NumberField kNumberFields[] = {
    KSMFP_NUM(0x10004, FlatbedScanCount, 1),        KSMFP_NUM(0x10005, ADFSingleModeScanCount, 1),
    KSMFP_NUM(0x10006, ADFDuplexModeScanCount, 1),  KSMFP_NUM(0x10007, PadScanCount, 1),
    KSMFP_NUM(0x10008, RollerCount, 1),             KSMFP_NUM(0x10009, MultifeedCount, 1),
    KSMFP_NUM(0x1000A, JamCount, 1),                KSMFP_NUM(0x1000B, LeadingEdgeFlatbed, 1),
    KSMFP_NUM(0x1000C, SideEdgeFlatbed, 1),         KSMFP_NUM(0x1000D, LeadingEdgeADFFrontPage, 1),
    KSMFP_NUM(0x1000E, SideEdgeADFFrontPage, 1),    KSMFP_NUM(0x1000F, LeadingEdgeADFRearPage, 1),
    KSMFP_NUM(0x10010, SideEdgeADFRearPage, 1),     KSMFP_NUM(0x10011, PowerSavingTime, 60),
    KSMFP_NUM(0x10012, BornYear, 1),                KSMFP_NUM(0x10013, BornMonth, 1),
    KSMFP_NUM(0x10014, BornDay, 1),                 KSMFP_NUM(0x10015, FirstScanYear, 1),
    KSMFP_NUM(0x10016, FirstScanMonth, 1),          KSMFP_NUM(0x10017, FirstScanDay, 1),
    KSMFP_NUM(0x1005D, VerticalMagnification, 1),
};

#undef KSMFP_NUM

constexpr std::uint32_t kSerialNumber = 0x10001;
constexpr std::uint32_t kFormalName = 0x10002;
constexpr std::uint32_t kPadScanCount = 0x10007;
constexpr std::uint32_t kRollerCount = 0x10008;
constexpr std::uint32_t kPowerSavingTime = 0x10011;
constexpr std::uint32_t kVerticalMagnification = 0x1005D;
constexpr std::uint32_t kBornYear = 0x10012;
constexpr std::uint32_t kBornMonth = 0x10013;
constexpr std::uint32_t kBornDay = 0x10014;
constexpr std::uint32_t kFactoryVendor = 0x10024;
constexpr std::uint32_t kFactoryCode = 0x10025;
constexpr std::uint32_t kFactoryModelCode = 0x10026;

// The four values whose change makes WriteNVMData send the stream.
constexpr std::uint32_t kWatchedTags[] = {kPadScanCount, kVerticalMagnification, kPowerSavingTime, kRollerCount};

// Tags a factory initialisation keeps: edge adjustments, pre-gamma lists
// and the vertical magnification.
struct TagRange {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr TagRange kFactoryKept[] = {{0x1000B, 0x10010}, {0x10018, 0x10023}, {0x1002D, 0x1005D}};

// Edge tags per flat ScanMethod: leading edge, side edge.
struct EdgeTags {
    std::uint8_t scanMethod;
    std::uint32_t leading;
    std::uint32_t side;
};
constexpr EdgeTags kEdgeTags[] = {{0, 0x1000B, 0x1000C}, {1, 0x1000D, 0x1000E}, {5, 0x1000F, 0x10010}};

// Pre-gamma sample lists: the base tag of each sensor 1 to 5. A group is
// its count tag c, its first list c + 4 and its second list c + 8.
constexpr std::uint32_t kPreGammaBase[5] = {0x10018, 0x1002D, 0x10039, 0x10045, 0x10051};
constexpr std::uint32_t kFirstListOffset = 4;
constexpr std::uint32_t kSecondListOffset = 8;
constexpr std::uint32_t kGreyGroupOffset = 3;

constexpr std::uint32_t kFactoryPowerSavingSeconds = 900;
// Offsets in the factory record InitNVMData.
constexpr std::size_t kInitSerialOffset = 4;
constexpr std::size_t kInitSerialLength = 24;
constexpr std::size_t kInitCodeOffset = 48;
constexpr std::size_t kInitCodeLength = 6;
constexpr std::size_t kInitModelBytesOffset = 51;

// SetNVRAMValue tag 18 overlays the record from VerticalMagnification on.
constexpr std::uint16_t kOverlayTag = 18;
constexpr std::size_t kOverlayOffset = offsetof(NVMDATA, VerticalMagnification);
constexpr std::size_t kOverlayRoom = sizeof(NVMDATA) - kOverlayOffset;

}  // namespace ksmfp::nvram

#endif
