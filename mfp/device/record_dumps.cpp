/*
 * Writes three driver records and the packed bytes of a pre-gamma index to the debug log, one line
 * per value or small array between an opening and a closing marker. Each function first asks
 * Debug::on and returns when logging is off, so the record is then not read; with logging on, the
 * pointer must be valid. The field lists are written by hand, so a field added to a record shows
 * up only once it has a line here. Values are logged as stored, with no conversion of units.
 */
#include "device/record_dumps.h"

#include "device/record_dump_fields.h"
#include "os/debug.h"

namespace ksmfp {

void DumpSCANNERABILITY(const SCANNERABILITY* pScannerAbility) {
    if (!Debug::on()) return;
    // The macros turn their first argument into log text, so they get the full parameter name, and
    // renaming the parameter changes the log. The short alias serves the lines written out by
    // hand.
    const SCANNERABILITY* p = pScannerAbility;
    Debug::LogToFile("  *pScannerAbility\n<{");
    DUMP_TEXT(pScannerAbility, Model);
    DUMP_TEXT(pScannerAbility, FirmwareVersion);
    DUMP_NUM(pScannerAbility, OpticalRes);
    DUMP_NUM(pScannerAbility, MaxXRes);
    DUMP_NUM(pScannerAbility, MaxYRes);
    // Flag fields go out as binary digits, so single bits can be read off; the last argument is
    // the number of bits asked for.
    DUMP_BITS(pScannerAbility, DataWidth, 8);
    DUMP_NUM(pScannerAbility, HasExtendAbility);
    DUMP_BITS(pScannerAbility, ImageType, 8);
    DUMP_BITS(pScannerAbility, ScanMethod, 8);
    DUMP_NUM(pScannerAbility, FlatbedMaxWidth);
    DUMP_NUM(pScannerAbility, FlatbedMaxLength);
    DUMP_NUM(pScannerAbility, ADFMaxWidth);
    DUMP_NUM(pScannerAbility, ADFMaxLength);
    DUMP_NUM(pScannerAbility, Reserved2);
    DUMP_NUM(pScannerAbility, HalftoneNum);
    DUMP_NUM(pScannerAbility, HighShadow);
    DUMP_NUM(pScannerAbility, Invert);
    DUMP_NUM(pScannerAbility, TransparencyMaxWidth);
    DUMP_NUM(pScannerAbility, TransparencyMaxLength);
    DUMP_NUM(pScannerAbility, VersionOfExtendAbility);
    DUMP_NUM(pScannerAbility, SizeOfExtendAbility);
    // The macros take one scalar field, so an array needs its own format string with one %u per
    // element.
    Debug::LogToFile("  pScannerAbility->Reserved3[3]=%u %u %u", p->Reserved3[0], p->Reserved3[1], p->Reserved3[2]);
    Debug::LogToFile("  }>");
}

void DumpSCANNERABILITYEX(const SCANNERABILITYEX* pScannerAbilityEx) {
    if (!Debug::on()) return;
    const SCANNERABILITYEX* p = pScannerAbilityEx;
    Debug::LogToFile("  *pScannerAbilityEx\n<{");
    DUMP_TEXT(pScannerAbilityEx, VendorName);
    DUMP_TEXT(pScannerAbilityEx, ModelName);
    DUMP_TEXT(pScannerAbilityEx, FirmwareVersion);
    DUMP_TEXT(pScannerAbilityEx, PortType);
    DUMP_TEXT(pScannerAbilityEx, PortAddress);
    Debug::LogToFile("  pScannerAbilityEx->HalftoneIndex[8]=%u %u %u %u %u %u %u %u", p->HalftoneIndex[0],
                     p->HalftoneIndex[1], p->HalftoneIndex[2], p->HalftoneIndex[3], p->HalftoneIndex[4],
                     p->HalftoneIndex[5], p->HalftoneIndex[6], p->HalftoneIndex[7]);
    DUMP_BITS(pScannerAbilityEx, ScannerCapability, 32);
    DUMP_BITS(pScannerAbilityEx, DriverFunctionSupport, 32);
    DUMP_NUM(pScannerAbilityEx, ReserveA);
    DUMP_NUM(pScannerAbilityEx, FlatbedMaxWidth);
    DUMP_NUM(pScannerAbilityEx, FlatbedMaxLength);
    DUMP_NUM(pScannerAbilityEx, ADFMaxWidth);
    DUMP_NUM(pScannerAbilityEx, ADFMaxLength);
    DUMP_NUM(pScannerAbilityEx, OpticalRes);
    DUMP_NUM(pScannerAbilityEx, MaxGrayXRes);
    DUMP_NUM(pScannerAbilityEx, MaxGrayYRes);
    DUMP_NUM(pScannerAbilityEx, MaxColorXRes);
    DUMP_NUM(pScannerAbilityEx, MaxColorYRes);
    DUMP_BITS(pScannerAbilityEx, ImageType, 16);
    DUMP_BITS(pScannerAbilityEx, ScanMethod, 16);
    DUMP_NUM(pScannerAbilityEx, ReserveB);
    DUMP_BITS(pScannerAbilityEx, ChannelsPerPixel, 8);
    DUMP_BITS(pScannerAbilityEx, BitsPerChannel, 8);
    DUMP_NUM(pScannerAbilityEx, HalftoneNum);
    DUMP_NUM(pScannerAbilityEx, ErrorDiffusionNum);
    DUMP_NUM(pScannerAbilityEx, LineartPixelBound);
    DUMP_NUM(pScannerAbilityEx, GrayPixelBound);
    DUMP_NUM(pScannerAbilityEx, ColorPixelBound);
    DUMP_NUM(pScannerAbilityEx, HalftonePixelBound);
    DUMP_NUM(pScannerAbilityEx, ErrorDiffusionPixelBound);
    DUMP_NUM(pScannerAbilityEx, Gray4bitsPixelBound);
    DUMP_BITS(pScannerAbilityEx, ScannerCapability2, 32);
    DUMP_BITS(pScannerAbilityEx, DriverFunctionSupport2, 32);
    DUMP_NUM(pScannerAbilityEx, TransparencyMaxWidth);
    DUMP_NUM(pScannerAbilityEx, TransparencyMaxLength);
    DUMP_NUM(pScannerAbilityEx, MaxShadingTarget);
    DUMP_NUM(pScannerAbilityEx, ButtonNumber);
    DUMP_NUM(pScannerAbilityEx, ExtIndex);
    DUMP_BITS(pScannerAbilityEx, YCbCrCapability, 8);
    DUMP_NUM(pScannerAbilityEx, UltraSonicSensorCount);
    DUMP_BITS(pScannerAbilityEx, ScannerCapability3, 32);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    // These five bytes are addressed by position, not by field name: byte 137 of the record logs
    // as Reserved[0] and byte 141 as Reserved[4]. A change to the layout before them must move the
    // 137 too.
    for (int i = 0; i < 5; ++i) Debug::LogToFile("  pScannerAbilityEx->Reserved[%d]=%d", i, bytes[137 + i]);
    Debug::LogToFile("  }>");
}

void DumpNVMDATA(const NVMDATA* pNVMDATA) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pNVMDATA\n<{");
    DUMP_NUM(pNVMDATA, PadScanCount);
    DUMP_NUM(pNVMDATA, ADFSingleModeScanCount);
    DUMP_NUM(pNVMDATA, ADFDuplexModeScanCount);
    DUMP_NUM(pNVMDATA, FlatbedScanCount);
    DUMP_NUM(pNVMDATA, LeadingEdgeFlatbed);
    DUMP_NUM(pNVMDATA, SideEdgeFlatbed);
    DUMP_NUM(pNVMDATA, LeadingEdgeADFFrontPage);
    DUMP_NUM(pNVMDATA, SideEdgeADFFrontPage);
    DUMP_NUM(pNVMDATA, LeadingEdgeADFRearPage);
    DUMP_NUM(pNVMDATA, SideEdgeADFRearPage);
    DUMP_NUM(pNVMDATA, BornMonth);
    DUMP_NUM(pNVMDATA, BornDay);
    DUMP_NUM(pNVMDATA, BornYear);
    DUMP_NUM(pNVMDATA, FirstScanMonth);
    DUMP_NUM(pNVMDATA, FirstScanDay);
    DUMP_NUM(pNVMDATA, FirstScanYear);
    DUMP_NUM(pNVMDATA, VerticalMagnification);
    DUMP_NUM(pNVMDATA, HorizontalMagnification);
    DUMP_NUM(pNVMDATA, CCDType);
    DUMP_NUM(pNVMDATA, ScanSpeed);
    DUMP_TEXT(pNVMDATA, SN);
    // No scaling here: the tag table in nvram_tags.h counts 60 device units to one record unit, so
    // 15 in the log matches 900 on the device.
    DUMP_NUM(pNVMDATA, PowerSavingTime);
    DUMP_NUM(pNVMDATA, AutoFeed);
    DUMP_NUM(pNVMDATA, RollerCount);
    DUMP_NUM(pNVMDATA, MultifeedCount);
    DUMP_NUM(pNVMDATA, JamCount);
    DUMP_NUM(pNVMDATA, ReserveForFirmware);
    DUMP_TEXT(pNVMDATA, IdentifyInfo);
    DUMP_TEXT(pNVMDATA, FormalName);
    DUMP_NUM(pNVMDATA, FunctionCode);
    DUMP_NUM(pNVMDATA, PreFeed);
    DUMP_NUM(pNVMDATA, PreFeedTime);
    DUMP_NUM(pNVMDATA, ButtonNumber);
    DUMP_NUM(pNVMDATA, PowerOffTime);
    // Goes through int, so a negative count would keep its sign, where DUMP_NUM would show a huge
    // number.
    DUMP_INT(pNVMDATA, PrintOutCount);
    Debug::LogToFile("  }>");
}

void DumpPRE_GAMMA_INDEX(const std::uint8_t* p) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pPRE_GAMMA_INDEX\n<{");
    // Byte 0 holds four values, lowest bits first: 3 bits, 2 bits, 1 bit and 2 bits. For 0x6A they
    // log as 2, 1, 1 and 1.
    Debug::LogToFile("  pPRE_GAMMA_INDEX->SelectedCCD=%u", p[0] & 7u);
    Debug::LogToFile("  pPRE_GAMMA_INDEX->SelectedChannel=%u", (p[0] >> 3) & 3u);
    Debug::LogToFile("  pPRE_GAMMA_INDEX->SelectedMode=%u", (p[0] >> 5) & 1u);
    Debug::LogToFile("  pPRE_GAMMA_INDEX->BitsPerSample=%u", (p[0] >> 6) & 3u);
    // Byte 1 splits into two halves: 0x4C logs 12 from the low four bits and 4 from the high four.
    Debug::LogToFile("  pPRE_GAMMA_INDEX->SamplesPerGroup=%u", p[1] & 15u);
    Debug::LogToFile("  pPRE_GAMMA_INDEX->ResDenominator=%u", (p[1] >> 4) & 15u);
    // Only the low four bits are taken, so 0x35 logs 5.
    Debug::LogToFile("  pPRE_GAMMA_INDEX->SelectedSeg=%u", p[2] & 15u);
    Debug::LogToFile("  }>");
}

}  // namespace ksmfp
