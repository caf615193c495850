#include "records/scan_mode_table.h"

#include <cstddef>

#include "log/driver_log.h"

namespace {

const DWORD kKnownScanModes[] = {
    0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x00000004, 0x00000005, 0x00000006,
    0x00000007,  // the eight plain modes
    0x01000004,  // colour as YCC 4:2:2
    0x02000004,  // colour as YCC 4:2:0
    0x03000004, 0x04000004, 0x05000004,  // colour, device JPEG formats 1 to 3
    0x06000002,                          // grey, device JPEG format 4
    0x07000000, 0x07000001, 0x07000003, 0x07000005,  // JBIG line art variants
    0x08000002, 0x08000004,  // grey or colour with infrared
    0x08000007,              // ultraviolet with infrared (stored as 0x09000006)
    0x09000002, 0x09000004,  // grey or colour with ultraviolet
    0x09000006,              // infrared with ultraviolet
    0x0A000002, 0x0A000004,  // grey or colour with infrared and ultraviolet
};
static_assert(sizeof(kKnownScanModes) / sizeof(kKnownScanModes[0]) == 26, "26 valid scan modes");

struct ModeBitRow {
    DWORD modeBit;
    DWORD scanMode;
};

const ModeBitRow kModeBits[] = {
    {0x001, 0},                                        // line art
    {0x002, 1},                                        // halftone
    {0x004, 5},                                        // error diffusion
    {0x008, 2},  {0x010, 2},  {0x020, 2},              // 4-, 8-, 16-bit grey
    {0x040, 4},  {0x080, 4},  {0x100, 4}, {0x200, 4},  // 8-, 24-, 32-, 48-bit colour
    {0x400, 6},                                        // infrared
    {0x800, 7},                                        // ultraviolet
};

}  // namespace

bool KsIsKnownScanMode(DWORD scanMode)
{
    for (DWORD known : kKnownScanModes) {
        if (known == scanMode)
            return true;
    }
    return false;
}

DWORD KsScanModeFromDeviceModeBit(DWORD modeBit)
{
    for (const ModeBitRow& row : kModeBits) {
        if (row.modeBit == modeBit)
            return row.scanMode;
    }
    DbgPrintf(1, " FW return unknow mode =0x%08X", modeBit);
    return 0;
}
