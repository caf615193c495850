// Log dumps of the scan request, the device window and the records of the
// multifunction extras.
#include "device/record_dumps.h"

#include "device/record_dump_fields.h"
#include "os/debug.h"

namespace ksmfp {

// Logs the request in the order written here, which need not be the order in the struct; a new
// SCANPARAMETER field stays out of the log until it gets a line. Values are shown raw, so modes
// and methods appear as code numbers.
void DumpSCANPARAMETER(const SCANPARAMETER* pScanParameter) {
    // Returns before the first dereference, so with logging off the pointer is not touched; with
    // logging on it must point to a whole record.
    if (!Debug::on()) return;
    const SCANPARAMETER* p = pScanParameter;
    Debug::LogToFile("  *pScanParameter\n<{");
    DUMP_NUM(pScanParameter, Left);
    DUMP_NUM(pScanParameter, Top);
    DUMP_NUM(pScanParameter, Width);
    DUMP_NUM(pScanParameter, Length);
    DUMP_NUM(pScanParameter, PixelNum);
    DUMP_NUM(pScanParameter, LineNum);
    DUMP_NUM(pScanParameter, ScanMode);
    DUMP_NUM(pScanParameter, ScanMethod);
    DUMP_NUM(pScanParameter, BitsPerPixel);
    DUMP_NUM(pScanParameter, ScanSpeed);
    // Printed as signed: a contrast of -20 logs as -20, while DUMP_NUM would turn it into
    // 4294967276.
    DUMP_INT(pScanParameter, Contrast);
    DUMP_INT(pScanParameter, Brightness);
    DUMP_NUM(pScanParameter, HTPatternNo);
    DUMP_NUM(pScanParameter, Highlight);
    DUMP_NUM(pScanParameter, Shadow);
    DUMP_NUM(pScanParameter, ColorFilter);
    DUMP_NUM(pScanParameter, Invert);
    DUMP_NUM(pScanParameter, IntelligentMultiFeedStyle);
    // Asked for as 16 bits, whereas ExtScanParam2 further down is a plain decimal: bits 1 and 4
    // set there log as 18.
    DUMP_BITS(pScanParameter, ExtScanParam, 16);
    DUMP_NUM(pScanParameter, RExposure);
    DUMP_NUM(pScanParameter, GExposure);
    DUMP_NUM(pScanParameter, BExposure);
    DUMP_NUM(pScanParameter, XRes);
    DUMP_NUM(pScanParameter, YRes);
    DUMP_NUM(pScanParameter, RGain);
    DUMP_NUM(pScanParameter, GGain);
    DUMP_NUM(pScanParameter, BGain);
    DUMP_INT(pScanParameter, lensPosition);
    DUMP_NUM(pScanParameter, byBackgroundLines);
    DUMP_NUM(pScanParameter, byTotalpages);
    DUMP_NUM(pScanParameter, CompressionArgument);
    // Logged as separate numbers; nothing here joins them with Length and LineNum above.
    DUMP_NUM(pScanParameter, HiWordLength);
    DUMP_NUM(pScanParameter, HiWordLineNum);
    DUMP_INT(pScanParameter, UltraSonicIntension);
    DUMP_NUM(pScanParameter, ExtScanParam2);
    // Six values on one line, in index order; the format string and the argument list must keep
    // the same count.
    Debug::LogToFile("  pScanParameter->Reserved[6]=%u %u %u %u %u %u", p->Reserved[0], p->Reserved[1], p->Reserved[2],
                     p->Reserved[3], p->Reserved[4], p->Reserved[5]);
    DUMP_NUM(pScanParameter, EnableBatchScan);
    DUMP_NUM(pScanParameter, wPaperLength);
    DUMP_NUM(pScanParameter, ExtIndex);
    DUMP_NUM(pScanParameter, ExtSize);
    Debug::LogToFile("  }>");
}

// Prints the fields as the host reads them from the struct, with no byte swapping or change of
// unit, so the log shows what the struct holds at the time of the call.
void DumpKSMFP_ScanWindow(const KSMFP_ScanWindow* pKSMFP_ScanWindow) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pKSMFP_ScanWindow\n<{");
    DUMP_NUM(pKSMFP_ScanWindow, XRes);
    DUMP_NUM(pKSMFP_ScanWindow, YRes);
    DUMP_NUM(pKSMFP_ScanWindow, XStart);
    DUMP_NUM(pKSMFP_ScanWindow, YStart);
    DUMP_NUM(pKSMFP_ScanWindow, Width);
    DUMP_NUM(pKSMFP_ScanWindow, Length);
    DUMP_NUM(pKSMFP_ScanWindow, MaxPaperLength);
    DUMP_NUM(pKSMFP_ScanWindow, ImageSource);
    DUMP_NUM(pKSMFP_ScanWindow, ImageMode);
    // The only field of this record shown bit by bit; ImageSource, ImageMode and CompressType stay
    // plain numbers.
    DUMP_BITS(pKSMFP_ScanWindow, ADFCapability, 16);
    DUMP_NUM(pKSMFP_ScanWindow, CompressType);
    DUMP_NUM(pKSMFP_ScanWindow, PagesPerJob);
    Debug::LogToFile("  }>");
}

void DumpSetRawDataControl(const SetRawDataControl* pSetRawDataControl) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pSetRawDataControl\n<{");
    DUMP_NUM(pSetRawDataControl, resolution);
    DUMP_NUM(pSetRawDataControl, rExposure);
    DUMP_NUM(pSetRawDataControl, gExposure);
    DUMP_NUM(pSetRawDataControl, bExposure);
    DUMP_NUM(pSetRawDataControl, rGain);
    DUMP_NUM(pSetRawDataControl, gGain);
    DUMP_NUM(pSetRawDataControl, bGain);
    // Both step counts keep their sign, so -5 logs as -5 and not as a large unsigned number.
    DUMP_INT(pSetRawDataControl, carriageSteps);
    DUMP_INT(pSetRawDataControl, lenseSteps);
    DUMP_NUM(pSetRawDataControl, RawDataMode);
    Debug::LogToFile("  }>");
}

// Logs these fields whatever ScanMode and ScanSource hold, so a value in the log does not prove
// that the chosen mode uses it.
void DumpKSMFP_RawParameter(const KSMFP_RawParameter* pKSMFP_RawParameter) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pKSMFP_RawParameter\n<{");
    DUMP_NUM(pKSMFP_RawParameter, LineNumber);
    DUMP_NUM(pKSMFP_RawParameter, Resolution);
    DUMP_NUM(pKSMFP_RawParameter, ScanMode);
    DUMP_NUM(pKSMFP_RawParameter, ScanSource);
    DUMP_NUM(pKSMFP_RawParameter, RExposure);
    DUMP_NUM(pKSMFP_RawParameter, GExposure);
    DUMP_NUM(pKSMFP_RawParameter, BExposure);
    DUMP_NUM(pKSMFP_RawParameter, TrueGrayExposure);
    DUMP_NUM(pKSMFP_RawParameter, RGain);
    DUMP_NUM(pKSMFP_RawParameter, GGain);
    DUMP_NUM(pKSMFP_RawParameter, BGain);
    DUMP_NUM(pKSMFP_RawParameter, TrueGrayGain);
    DUMP_NUM(pKSMFP_RawParameter, Shading);
    DUMP_NUM(pKSMFP_RawParameter, Flag);
    DUMP_NUM(pKSMFP_RawParameter, CarriageSteps);
    Debug::LogToFile("  }>");
}

void DumpKSMFP_RawFormat(const KSMFP_RawFormat* pKSMFP_RawFormat) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pKSMFP_RawFormat\n<{");
    DUMP_NUM(pKSMFP_RawFormat, PixelPerLine);
    DUMP_NUM(pKSMFP_RawFormat, LineCount);
    DUMP_NUM(pKSMFP_RawFormat, BitsPerPixel);
    DUMP_NUM(pKSMFP_RawFormat, FirstEffPixel);
    DUMP_NUM(pKSMFP_RawFormat, LastEffPixel);
    DUMP_NUM(pKSMFP_RawFormat, SideEdgePixel);
    // Decimal here, but hexadecimal for Ability1 in the next two dumps: a value logged as 18 here
    // would read 0x12 there.
    DUMP_NUM(pKSMFP_RawFormat, Ability);
    DUMP_NUM(pKSMFP_RawFormat, RShading);
    DUMP_NUM(pKSMFP_RawFormat, GShading);
    DUMP_NUM(pKSMFP_RawFormat, BShading);
    DUMP_NUM(pKSMFP_RawFormat, TrueGrayShading);
    DUMP_NUM(pKSMFP_RawFormat, RDarkShading);
    DUMP_NUM(pKSMFP_RawFormat, GDarkShading);
    DUMP_NUM(pKSMFP_RawFormat, BDarkShading);
    DUMP_NUM(pKSMFP_RawFormat, TrueGrayDarkShading);
    DUMP_NUM(pKSMFP_RawFormat, RGain);
    DUMP_NUM(pKSMFP_RawFormat, GGain);
    DUMP_NUM(pKSMFP_RawFormat, BGain);
    DUMP_NUM(pKSMFP_RawFormat, TrueGrayGain);
    Debug::LogToFile("  }>");
}

void DumpFLASHRAMINFO(const FLASHRAMINFO* pFLASHRAMINFO) {
    if (!Debug::on()) return;
    Debug::LogToFile("  *pFLASHRAMINFO\n<{");
    DUMP_NUM(pFLASHRAMINFO, BytesPerUnit);
    // At least two hex digits: 5 logs as 0x05.
    Debug::LogToFile("  pFLASHRAMINFO->Ability1=0x%02x", pFLASHRAMINFO->Ability1);
    // All eight entries are logged, zeros included, so the index in the log is the index in the
    // array.
    for (int i = 0; i < 8; ++i)
        Debug::LogToFile("  pFLASHRAMINFO->FlashRamSize[%d]=%u", i, static_cast<unsigned>(pFLASHRAMINFO->FlashRamSize[i]));
    DUMP_NUM(pFLASHRAMINFO, x_type);
    Debug::LogToFile("  }>");
}

void DumpRAWDATAINFO(const RAWDATAINFO* pRawDataInfo) {
    if (!Debug::on()) return;
    // Letters for channel index 0 to 2; the loops below run to the same bound, so a change to one
    // needs the other.
    static const char kChannel[3] = {'R', 'G', 'B'};
    Debug::LogToFile("  *pRawDataInfo\n<{");
    Debug::LogToFile("  pRawDataInfo->Ability1=0x%X", static_cast<unsigned>(pRawDataInfo->Ability1));
    // One loop per statistic, so the log groups by statistic and not by channel; a max[1] of 200
    // logs as max[1] G=200. The elements reach %u without a cast, so they must not be wider than
    // unsigned int.
    for (int c = 0; c < 3; ++c) Debug::LogToFile("  pRawDataInfo->max[%d] %c=%u", c, kChannel[c], pRawDataInfo->max[c]);
    for (int c = 0; c < 3; ++c) Debug::LogToFile("  pRawDataInfo->min[%d] %c=%u", c, kChannel[c], pRawDataInfo->min[c]);
    for (int c = 0; c < 3; ++c) Debug::LogToFile("  pRawDataInfo->ave[%d] %c=%u", c, kChannel[c], pRawDataInfo->ave[c]);
    for (int c = 0; c < 3; ++c)
        Debug::LogToFile("  pRawDataInfo->maxIndex[%d] %c=%u", c, kChannel[c], pRawDataInfo->maxIndex[c]);
    for (int c = 0; c < 3; ++c)
        Debug::LogToFile("  pRawDataInfo->minIndex[%d] %c=%u", c, kChannel[c], pRawDataInfo->minIndex[c]);
    Debug::LogToFile("  }>");
}

void DumpBACKUPINFO(const KSMFP_BackupInfo* pBackupInfo) {
    if (!Debug::on()) return;
    const unsigned type = pBackupInfo->BDfileType;
    Debug::LogToFile("  *pBackupInfo\n<{");
    Debug::LogToFile("  pBackupInfo->BDfileSize=%u", static_cast<unsigned>(pBackupInfo->BDfileSize));
    // The number is logged beside its label, so a type other than 0 or 1 can still be told apart:
    // 2 gets the undefined label but stays readable as 2.
    Debug::LogToFile("  pBackupInfo->BDfileType=%u%s", type,
                     type == 0 ? "(COPY)" : type == 1 ? "(PRINT)" : "(**undefined**)");
    Debug::LogToFile("  }>");
}

}  // namespace ksmfp
