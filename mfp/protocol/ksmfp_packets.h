// The packets and data records of the multifunction device's packet
// protocol. Every multi-byte field is little-endian on the wire; the command
// packet and the status block are encoded and decoded field by field, the
// data records are laid out as they travel (the driver runs little-endian).
#ifndef KSMFP_PACKETS_H
#define KSMFP_PACKETS_H

#include <cstddef>
#include <cstdint>

#include "flat_interface.h"  // KSMFP_BackupInfo travels as it is

// The data records are not converted byte by byte, so on a big-endian host their multi-byte fields
// would go out reversed; such a build is refused.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the protocol's data records are sent in host order");

#pragma pack(push, 1)

// The fields add up to 8 + 8 + 4 + 2 + 2 + 2 + 38 = 64 bytes. A new field has to take its bytes
// from Reserved, and encodeCommand must write it too.
struct KSMFP_Command {
    char IDCode[8];
    // The bytes still to be moved, not a fixed total: runPass lowers it after each complete read,
    // and the next command packet carries the rest.
    std::uint64_t DataSize;
    // The device must return the same value in both statuses of the command, otherwise runPass
    // throws.
    std::uint32_t CheckCode;
    std::uint16_t OPCode;
    std::uint16_t Class;
    // Short transfers in a row for the current range; it travels in the packet when the command is
    // repeated.
    std::uint16_t ReTryCount;
    std::uint8_t Reserved[38];
};

// One layout serves both the command status and the data status: 4 + 4 + 8 + 4 + 12 = 32 bytes.
struct KSMFP_Status {
    char ID[4];
    std::uint32_t StatusCode;
    // In a command status this is the grant, the number of bytes the data phase will move; 0 means
    // there is no data phase.
    std::uint64_t DataSize;
    std::uint32_t CheckCode;
    std::uint8_t Reserved[12];
};

// The named fields fill bytes 0 to 31 and Reserved the other 32, which makes 64.
struct KSMFP_ScanWindow {
    std::uint16_t XRes;
    std::uint16_t YRes;
    std::uint32_t XStart;
    std::uint32_t YStart;
    std::uint32_t Width;
    std::uint32_t Length;
    std::uint32_t MaxPaperLength;
    std::uint16_t ImageSource;
    std::uint16_t ImageMode;
    std::uint16_t ADFCapability;
    std::uint8_t CompressType;
    std::uint8_t PagesPerJob;
    std::uint8_t Reserved[32];
};

// Depends on the packing: CarriageSteps sits at offset 18, where normal alignment would move it to
// 20 and shift the bytes after it.
struct KSMFP_RawParameter {
    std::uint16_t LineNumber;
    std::uint16_t Resolution;
    std::uint16_t ScanMode;
    std::uint16_t ScanSource;
    std::uint8_t RExposure;
    std::uint8_t GExposure;
    std::uint8_t BExposure;
    std::uint8_t TrueGrayExposure;
    std::uint8_t RGain;
    std::uint8_t GGain;
    std::uint8_t BGain;
    std::uint8_t TrueGrayGain;
    std::uint8_t Shading;
    std::uint8_t Flag;
    std::uint32_t CarriageSteps;
    std::uint8_t Reserved[10];
};

// Nineteen 16-bit values, 7 + 4 + 4 + 4, with no reserved room, so any added field changes the
// 38-byte size.
struct KSMFP_RawFormat {
    std::uint16_t PixelPerLine, LineCount, BitsPerPixel, FirstEffPixel, LastEffPixel, SideEdgePixel, Ability;
    std::uint16_t RShading, GShading, BShading, TrueGrayShading;
    std::uint16_t RDarkShading, GDarkShading, BDarkShading, TrueGrayDarkShading;
    std::uint16_t RGain, GGain, BGain, TrueGrayGain;
};

struct KS_TuneScanSet {
    std::uint16_t HeadLength;
    std::uint16_t TailLength;
    std::uint16_t LeftLength;
    std::uint16_t RightLength;
};

struct KSMFP_FlashRAMOpParam {
    std::uint32_t dwAddress;
    std::uint8_t Reserved[60];
};

// Entries are 32 bytes each, so consecutive entries of an array lie 32 bytes apart with no gap.
struct KSMFP_FlashRAMInformation {
    std::uint32_t Type;
    std::uint32_t Address;
    std::uint32_t TotalSize;
    std::uint32_t UsedSize;
    std::uint8_t Version[8];
    std::uint8_t Flag;
    std::uint8_t Reserved[7];
};

struct KSMFP_MediaStatus {
    std::uint8_t ADFStatus;
    std::uint8_t Reserved[15];
};

struct KSMFP_PanelInfo {
    std::uint32_t Words[10];
};

#pragma pack(pop)

// The size checks stop the build when the packing is lost or a field changes width. The offset
// checks also catch two changes that cancel out in the total, such as a field that grows while
// Reserved shrinks.
static_assert(sizeof(KSMFP_Command) == 64, "command packet");
static_assert(offsetof(KSMFP_Command, CheckCode) == 16 && offsetof(KSMFP_Command, ReTryCount) == 24, "command");
static_assert(sizeof(KSMFP_Status) == 32 && offsetof(KSMFP_Status, CheckCode) == 16, "status block");
static_assert(sizeof(KSMFP_ScanWindow) == 64 && offsetof(KSMFP_ScanWindow, ImageSource) == 24 &&
                  offsetof(KSMFP_ScanWindow, PagesPerJob) == 31, "scan window");
static_assert(sizeof(KSMFP_RawParameter) == 32 && offsetof(KSMFP_RawParameter, CarriageSteps) == 18, "raw parameter");
static_assert(sizeof(KSMFP_RawFormat) == 38, "raw format");
static_assert(sizeof(KS_TuneScanSet) == 8, "tune set");
static_assert(sizeof(KSMFP_FlashRAMOpParam) == 64, "flash parameter");
static_assert(sizeof(KSMFP_FlashRAMInformation) == 32 && offsetof(KSMFP_FlashRAMInformation, Flag) == 24, "flash info");
static_assert(sizeof(KSMFP_MediaStatus) == 16, "media status");
static_assert(sizeof(KSMFP_PanelInfo) == 40, "panel info");
// This record is declared in another header, outside the packing set here, so its size is checked
// separately.
static_assert(sizeof(KSMFP_BackupInfo) == 20, "backup info");

namespace ksmfp {

constexpr std::size_t kCommandSize = 64;
constexpr std::size_t kStatusSize = 32;
// A single bit within the opcode, to be tested with a mask and not by comparing the whole value.
constexpr std::uint16_t kOpcodeDeviceToHost = 0x1000;

void encodeCommand(const KSMFP_Command& cmd, std::uint8_t out[kCommandSize]);
void decodeStatus(const std::uint8_t in[kStatusSize], KSMFP_Status& status);

}  // namespace ksmfp

#endif
