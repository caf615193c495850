// StartJob: prepares the device for a job and sets up the job's flags,
// chains, sizes, pipes and threads.
#include "job/job_start.h"

#include <cstring>
#include <new>

#include "image/chain/image_process.h"
#include "imprinter/imprinter_job.h"
#include "interface/nvm_full_read.h"
#include "jfif_writer.h"
#include "job/job_failure.h"
#include "job/job_features.h"
#include "job/job_model_calls.h"
#include "job/job_resources.h"
#include "job/job_threads.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

// These codes tell Send and Read what kind of data they carry. The lamp code serves both ways:
// DoLightCheck reads the lamp state with it and sends the switch-on command with it.
constexpr uint16_t kDataTypeHostImageHeader = 0x9A;
constexpr uint16_t kDataTypeImage = 0;
constexpr uint16_t kDataTypeLamp = 0xA0;
constexpr uint16_t kDataTypeHWProcess = 0x98;
constexpr uint16_t kDataTypeDuplexInfo = 0xB2;
constexpr uint32_t kLinkTypeNetwork = 0xF01;
constexpr uint32_t kHWBlockSize = 68;

using Step = bool (*)(CScannerManagerScannerItem*, KsJobFailure*);

KsJobFailure Transport()
{
    return KsJobFailure{KsJobFailure::Transport, 0};
}

KsJobFailure Code(long code)
{
    return KsJobFailure{KsJobFailure::Code, code};
}

uint32_t Format(uint32_t scanMode)
{
    return scanMode >> 24;
}

bool IsJpegFormat(uint32_t format)
{
    return format >= 3 && format <= 6;
}

// Method 4 scans both sides and 5 the rear side, as SetDuplex and SendHWProcess treat them.
// CheckPaper asks the device about paper only for these three methods.
bool IsFeeder(uint16_t method)
{
    return method == 1 || method == 4 || method == 5;
}

// A process that died in a job (killed, or its frontend gone) leaves the
// device reserved with a sheet half read; the device keeps that state for
// the next host. The first job of this process releases the unit first, so
// that it starts from a fresh sheet instead of the rest of the old one.
// The release's answer does not matter: a device with nothing reserved
// takes it as well, and a vanished one fails the reservation next.
void ReleaseLeftJob(CScannerManagerScannerItem* item)
{
    if (item->byLeftJobReleased)
        return;
    // Set before the call, so the release is tried once for this item whether or not it succeeds.
    item->byLeftJobReleased = 1;
    DbgPrintf(1, "Release unit a previous host may have left reserved");
    IoObject* io = item->pIoObject;
    if (!io->ReleaseUnit(2))
        io->SetStatusWord(0);
}

bool ReserveForJob(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    IoObject* io = item->pIoObject;
    // The lock is not tried when the preparation fails.
    if (!io->PrepareReadImage() || !io->IoLockStart()) {
        *f = Transport();
        return false;
    }
    // On a network link the longer timeout covers both the release and the reservation. It is put
    // back to 0 before the result is looked at, so a failed reservation does not leave it set.
    if (item->DeviceInformation.LinkType == kLinkTypeNetwork)
        io->SetIOTimeout(180);
    ReleaseLeftJob(item);
    const bool reserved = io->ReserveUnit(2);
    io->SetIOTimeout(0);
    if (!reserved)
        *f = Transport();
    return reserved;
}

bool SendPendingHostImage(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    // Having no host image to send is a success, and the job goes on with the next step.
    if (!item->byHostImageMode || item->pHostImage == nullptr || item->dwHostImageLength == 0)
        return true;
    IoObject* io = item->pIoObject;
    // The header carries its own length in byte 3.
    const uint32_t headerLength = item->byHostImageInfo[3];
    // The image goes out only after its header was accepted.
    const bool ok = io->Send(item->byHostImageInfo, headerLength, kDataTypeHostImageHeader) &&
                    io->Send(item->pHostImage, item->dwHostImageLength, kDataTypeImage);
    // The buffer belongs to the item and is given up whether or not the sending worked. Clearing
    // the pointer and the length keeps the next job from sending it again or freeing it twice.
    delete[] item->pHostImage;
    item->pHostImage = nullptr;
    item->dwHostImageLength = 0;
    if (!ok)
        *f = Transport();
    return ok;
}

bool ReadNvmForModel(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    CScanner* model = item->pScanner;
    if (!model->GetFeature(ksjob::kFeatureReadNvmAtJobStart))
        return true;
    const uint8_t* inquiry = model->InquiryBytes();
    // Byte 89 exists only when the inquiry data has at least 90 bytes, so the length is tested
    // before the bit.
    if (model->GetInquiryLength() <= 89 || (inquiry[89] & 0x10) == 0)
        return true;
    uint8_t buffer[KS_NVM_BUFFER_SIZE] = {};
    uint8_t version = 0;
    uint16_t size = 0;
    if (!InternalReadNVMData_Full(item, buffer, &version, &size)) {
        // The device's own status is the better reason. When there is none, the unknown error
        // keeps the failure from carrying code 0.
        const long status = item->pIoObject->GetStatusWord();
        *f = Code(status != 0 ? status : KS_NEG(VAZU_UNKNOW_ERROR));
        return false;
    }
    model->SetNVMData(buffer, version, size);
    return true;
}

bool CheckPaper(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    // This step runs before TransformRequest, so it goes by the application's request. Host images
    // and methods without a feeder count as having paper, and the device is not asked.
    if (item->byHostImageMode || !IsFeeder(a.ScanMethod)) {
        item->byPaperStatus = 1;
        return true;
    }
    uint8_t reply[5] = {};
    if (!item->pIoObject->MediaCheck(reply, sizeof(reply), 0)) {
        *f = Transport();
        return false;
    }
    // The whole byte is stored before the test, so the item shows what the device answered even
    // when the job is refused. Only bit 0 decides about the paper.
    item->byPaperStatus = reply[4];
    if ((reply[4] & 1) == 0) {
        *f = Code(KS_NEG(VAZU_NO_PAPER_IN_ADF));
        return false;
    }
    return true;
}

bool CheckLamp(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    // DoLightCheck leaves its reason in LastStatus, and that reason becomes the failure's code.
    if (DoLightCheck(item))
        return true;
    *f = Code(item->LastStatus.LastError);
    return false;
}

// Every field of the device request, one line each, in record order.
void LogDeviceRequest(const SCANPARAMETER_UNION& d)
{
    DbgPrintf(1, "IO.ScanParameter.Version    = %i", static_cast<int>(d.Version));
    DbgPrintf(1, "IO.ScanParameter.Size    = %i", static_cast<int>(d.Size));
    DbgPrintf(1, "IO.ScanParameter.BaseRes    = %i", static_cast<int>(d.BaseRes));
    DbgPrintf(1, "IO.ScanParameter.Left    = %i", static_cast<int>(d.Left));
    DbgPrintf(1, "IO.ScanParameter.Top    = %i", static_cast<int>(d.Top));
    DbgPrintf(1, "IO.ScanParameter.Width    = %i", static_cast<int>(d.Width));
    DbgPrintf(1, "IO.ScanParameter.Length    = %i", static_cast<int>(d.Length));
    DbgPrintf(1, "IO.ScanParameter.XRes    = %i", static_cast<int>(d.XRes));
    DbgPrintf(1, "IO.ScanParameter.YRes    = %i", static_cast<int>(d.YRes));
    DbgPrintf(1, "IO.ScanParameter.PixelNum    = %i", static_cast<int>(d.PixelNum));
    DbgPrintf(1, "IO.ScanParameter.LineNum    = %i", static_cast<int>(d.LineNum));
    DbgPrintf(1, "IO.ScanParameter.BytesPerLine    = %i", static_cast<int>(d.BytesPerLine));
    DbgPrintf(1, "IO.ScanParameter.ScanMode    = 0x%08X", static_cast<unsigned>(d.ScanMode));
    DbgPrintf(1, "IO.ScanParameter.ScanMethod    = %i", static_cast<int>(d.ScanMethod));
    DbgPrintf(1, "IO.ScanParameter.Compression    = 0x%04X", static_cast<unsigned>(d.Compression));
    DbgPrintf(1, "IO.ScanParameter.BitsPerPixel    = %i", static_cast<int>(d.BitsPerPixel));
    DbgPrintf(1, "IO.ScanParameter.SpeedMode    = %i", static_cast<int>(d.SpeedMode));
    DbgPrintf(1, "IO.ScanParameter.Contrast    = %i", static_cast<int>(d.Contrast));
    DbgPrintf(1, "IO.ScanParameter.Brightness    = %i", static_cast<int>(d.Brightness));
    DbgPrintf(1, "IO.ScanParameter.DitherIndex    = %i", static_cast<int>(d.DitherIndex));
    DbgPrintf(1, "IO.ScanParameter.Highlight    = %i", static_cast<int>(d.Highlight));
    DbgPrintf(1, "IO.ScanParameter.Shadow    = %i", static_cast<int>(d.Shadow));
    DbgPrintf(1, "IO.ScanParameter.ColorFilter    = %i", static_cast<int>(d.ColorFilter));
    DbgPrintf(1, "IO.ScanParameter.Invert    = %i", static_cast<int>(d.Invert));
    DbgPrintf(1, "IO.ScanParameter.CtrlMode    = %i", static_cast<int>(d.CtrlMode));
    DbgPrintf(1, "IO.ScanParameter.CacheMode    = %i", static_cast<int>(d.CacheMode));
    DbgPrintf(1, "IO.ScanParameter.CacheSize    = %i", static_cast<int>(d.CacheSize));
    DbgPrintf(1, "IO.ScanParameter.JobPages    = %i", static_cast<int>(d.JobPages));
    DbgPrintf(1, "IO.ScanParameter.DetectFeedLength    = %i", static_cast<int>(d.DetectFeedLength));
    DbgPrintf(1, "IO.ScanParameter.byBackgroundLines    = %i", static_cast<int>(d.byBackgroundLines));
    DbgPrintf(1, "IO.ScanParameter.Threshold    = %i", static_cast<int>(d.Threshold));
    DbgPrintf(1, "IO.ScanParameter.TuneScanLengthBottom    = %i", static_cast<int>(d.TuneScanLengthBottom));
    DbgPrintf(1, "IO.ScanParameter.TuneScanLengthTop    = %i", static_cast<int>(d.TuneScanLengthTop));
    DbgPrintf(1, "IO.ScanParameter.TuneScanLengthLeft    = %i", static_cast<int>(d.TuneScanLengthLeft));
    DbgPrintf(1, "IO.ScanParameter.TuneScanLengthRight    = %i", static_cast<int>(d.TuneScanLengthRight));
    DbgPrintf(1, "IO.ScanParameter.ShowSelectionsLCD    = %i", static_cast<int>(d.ShowSelectionsLCD));
    DbgPrintf(1, "IO.ScanParameter.UltrasonicSensitivity    = %i", static_cast<int>(d.UltrasonicSensitivity));
    DbgPrintf(1, "IO.ScanParameter.ThinPaperMode    = %i", static_cast<int>(d.ThinPaperMode));
    DbgPrintf(1, "IO.ScanParameter.ExtParam0    = 0x%08X", static_cast<unsigned>(d.ExtParam0));
    DbgPrintf(1, "IO.ScanParameter.ExtParam1    = 0x%08X", static_cast<unsigned>(d.ExtParam1));
    DbgPrintf(1, "IO.ScanParameter.ExtParam2    = 0x%08X", static_cast<unsigned>(d.ExtParam2));
    DbgPrintf(1, "IO.ScanParameter.ExtParam3    = 0x%08X", static_cast<unsigned>(d.ExtParam3));
    DbgPrintf(1, "IO.ScanParameter.ExtParam4    = 0x%08X", static_cast<unsigned>(d.ExtParam4));
}

bool TransformRequest(CScannerManagerScannerItem* item, KsJobFailure*)
{
    // The steps after this one work from the transformed request, which they fetch with
    // GetNewScanParameter. The step itself cannot fail.
    item->pScanner->TransformScanParameter(item);
    SCANPARAMETER_UNION d;
    item->pScanner->GetNewScanParameter(&d);
    LogDeviceRequest(d);
    return true;
}

// Picks the table level from the horizontal resolution. The upper bounds are inclusive: 300 gives
// level 3 and 301 gives level 5.
int QuantSizeLevel(uint32_t xRes)
{
    if (xRes <= 100)
        return 2;
    if (xRes <= 300)
        return 3;
    if (xRes <= 500)
        return 5;
    return 8;
}

bool JpegTables(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    SCANPARAMETER_UNION d;
    item->pScanner->GetNewScanParameter(&d);
    // The tables are needed only when the device sends JPEG. For any other format the ones in the
    // item stay as they are.
    if (!IsJpegFormat(Format(d.ScanMode)))
        return true;
    int channels = 3, sampling = 0;
    // The whole scan mode is compared here, not just its format byte. A JPEG mode that matches
    // none of these keeps three channels and sampling 0.
    if (d.ScanMode == 0x6000002)
        channels = 1;
    else if (d.ScanMode == 0x3000004)
        sampling = 3;
    else if (d.ScanMode == 0x4000004 || d.ScanMode == 0x5000004)
        sampling = 1;
    const int ret = KSJFIFGetQuantTb(QuantSizeLevel(d.XRes), channels, sampling, int(d.PixelNum), int(d.LineNum),
                                     item->byLuminanceQuant, item->byChrominanceQuant);
    // Only a return of 1 is a success; 0 is an error like any other value.
    if (ret == 1)
        return true;
    DbgPrintf(1, "KSJFIF Get Quantization Table return = %i", ret);
    *f = Code(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
    return false;
}

bool SetJobFlags(CScannerManagerScannerItem* item, KsJobFailure*)
{
    CScanner* model = item->pScanner;
    SCANPARAMETER_UNION a, d;
    model->GetAPScanParameter(&a);
    model->GetNewScanParameter(&d);
    // The item outlives a job, so counters, last status and the reader's carry-over from the
    // previous one are cleared before anything counts pages again.
    item->dwPageCounter = 0;
    item->PageEnd.dwEndOfFilePageCount = 0;
    item->PageEnd.dwApplicationEndPage = 0;
    item->LastStatus.Clear();
    item->PageEnd.byRearPaperStatus = 0;
    item->Reader.CarryOver = KsEndOfFileCarryOver{};
    item->PageEnd.dwEndOfFileFlow = 0;
    KsJobSetup& j = item->Job;
    const uint32_t df = Format(d.ScanMode);
    j.dwDeviceJpeg = IsJpegFormat(df);
    // Continuous means bit 2 set and bit 0 clear: a CtrlMode of 4 or 6 qualifies, 5 does not.
    j.dwContinuous = (d.CtrlMode & 5) == 4;
    j.dwMultiFeedAsMessage = (d.ExtParam0 & 0x30) == 0;
    // Bits 6 to 8 form one field that must equal 1, so of those bits only 0x40 may be set.
    j.dwSkewAsMessage = ((d.ExtParam0 >> 6) & 7) == 1;
    j.dwLengthUnknown = d.LineNum == 0xFFFFFFFFu;
    // Both JPEG chain flags start at 0, because BuildChains can set them only once it knows which
    // chains exist.
    j.dwJpegWithChain = 0;
    j.dwJpegWithoutChain = 0;
    // The device sends JPEG but the application asked for another format, so the data has to be
    // decoded on the host.
    j.dwDecodeOnly = model->GetFeature(ksjob::kFeatureDeviceJpeg) && !IsJpegFormat(Format(a.ScanMode)) &&
                     IsJpegFormat(df);
    j.dwIRUV = df >= 8 && df <= 10;
    // The style is this job's: a job that does not ask to stop and eject
    // gets the model's own style back, not the one an earlier job set.
    if ((d.ExtParam0 & 0x30) == 0x10) {
        DbgPrintf(1, " Multiple feed detection, stop scan and eject current scan page => set multi-feed both side");
        model->SetDuplexMultiFeedStyle(static_cast<DeviceDuplexMultiFeedStyle>(2));
    } else {
        model->SetDuplexMultiFeedStyle(static_cast<DeviceDuplexMultiFeedStyle>(0));
    }
    // This is the model's own setting. SetDuplex runs later and overrides it for transfer modes 2
    // and 3.
    j.dwQ9EOPStyle = model->IsQ9EOPStyle();
    return true;
}

bool SendWindow(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    CScanner* model = item->pScanner;
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    uint8_t window[KS_JOB_WINDOW_SIZE] = {};
    BuildJobWindow(item, window);
    const uint32_t df = Format(d.ScanMode);
    if (model->GetFeature(ksjob::kFeatureImageTypeWord) && df >= 8 && df <= 10) {
        // Bytes 39 to 42 hold a big-endian word whose top byte is raised by the format minus 7.
        // Format 9 adds 2 << 24, so byte 39 grows by 2 and the other three stay the same.
        const uint32_t add = (df - 7) << 24;
        uint32_t word = (uint32_t(window[39]) << 24) | (uint32_t(window[40]) << 16) | (uint32_t(window[41]) << 8) |
                        window[42];
        word |= add;
        window[39] = uint8_t(word >> 24);
        window[40] = uint8_t(word >> 16);
        window[41] = uint8_t(word >> 8);
        window[42] = uint8_t(word);
    }
    DbgPrintf(1, "Dump Window Descriptor");
    DbgDump(1, window, sizeof(window));
    DbgPrintf(1, "IOThread:Set Window");
    if (!item->pIoObject->SetWindow(window, sizeof(window))) {
        *f = Transport();
        return false;
    }
    // The copy is taken only after the device accepted the window, so it never shows a request
    // that was turned down in this step.
    item->DeviceRequestCopy = d;
    return true;
}

// Writes the high byte first whatever the host's byte order: 0x1234 becomes 0x12, 0x34. PutDword
// builds on this and puts the high word first.
void PutWord(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
}

void PutDword(uint8_t* at, uint32_t v)
{
    PutWord(at, uint16_t(v >> 16));
    PutWord(at + 2, uint16_t(v));
}

void BuildHWBlock(const HWIMAGEPROCPARAMETER_UNION& p, uint8_t side, uint8_t* b)
{
    // The caller reuses one buffer for both sides, and the positions not written below must be
    // zero.
    std::memset(b, 0, kHWBlockSize);
    b[2] = 100;
    b[3] = kHWBlockSize;
    b[4] = side;
    // The order of this list is the layout of bytes 6 to 16. Moving an entry sends its value to
    // the device as a different setting.
    const uint8_t bytes[11] = {p.AutoColor,     p.BlurLevel, p.SharpenLevel,   p.RemoveBG,
                               p.BlankDetect,   p.Hori_MagSwitch, p.Ver_MagSwitch, p.WatermarkSwitch,
                               p.ImageMode,     p.AutoOrientation, p.CropDeskew};
    std::memcpy(b + 6, bytes, sizeof(bytes));
    PutWord(b + 17, p.CropDeskewMarginBottom);
    PutWord(b + 19, p.CropDeskewMarginRight);
    PutWord(b + 21, p.CropDeskewMarginTop);
    PutWord(b + 23, p.CropDeskewMarginLeft);
    b[25] = p.Rotate;
    PutDword(b + 26, p.ImageWidthResize);
    PutDword(b + 30, p.ImageHeightResize);
    b[34] = p.CropBgPaddingR;
    b[35] = p.CropBgPaddingG;
    b[36] = p.CropBgPaddingB;
    b[37] = p.EraseVerticalLine;
    b[38] = p.Descreen;
    b[39] = p.ColorMatrix;
}

bool SendHWProcess(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    CScanner* model = item->pScanner;
    if (!model->HWProcessFlag(0))
        return true;
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    HWIMAGEPROCPARAMETER_UNION p0, p1;
    model->GetAPHWImageProcParm(&p0, 0);
    model->GetAPHWImageProcParm(&p1, 1);
    uint8_t block[kHWBlockSize];
    bool ok = true;
    // Two blocks are sent only when both sides are scanned with different settings. Equal settings
    // go out once, in a block for side 0.
    if (d.ScanMethod == 4 && std::memcmp(&p0, &p1, sizeof(p0)) != 0) {
        BuildHWBlock(p0, 0, block);
        ok = item->pIoObject->Send(block, kHWBlockSize, kDataTypeHWProcess);
        BuildHWBlock(p1, 1, block);
        // A failed first block keeps the second from being sent, and the step still reports the
        // failure.
        ok = ok && item->pIoObject->Send(block, kHWBlockSize, kDataTypeHWProcess);
    } else {
        const uint8_t side = d.ScanMethod == 5 ? 1 : 0;
        BuildHWBlock(side == 1 ? p1 : p0, side, block);
        ok = item->pIoObject->Send(block, kHWBlockSize, kDataTypeHWProcess);
    }
    if (!ok)
        *f = Transport();
    return ok;
}

bool StartImprinter(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    if (StartImprinterForJob(item))
        return true;
    *f = Transport();
    return false;
}

struct DuplexRow {
    uint32_t duplex, demultiplex, endOfFile, kh30;
    // With -1 the job keeps the style that SetJobFlags took from the model; 0 or 1 replaces it.
    int q9;  // -1 unchanged
};

// Duplex transfer modes 0 to 7 as the device reports them.
const DuplexRow kDuplexTable[8] = {
    {1, 0, 0, 0, -1}, {1, 1, 0, 0, -1}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 0},
    {0, 0, 0, 0, -1}, {0, 0, 0, 0, -1}, {1, 0, 1, 0, -1}, {1, 0, 0, 1, -1},
};

// The mode indexes the table unchecked, so it must be 0 to 7; SetDuplex refuses larger ones first.
// Mode 3, for example, sets duplex and demultiplex and forces the Q9 style to 0, while mode 6 sets
// duplex and the end-of-file mode.
void ApplyDuplexRow(KsJobSetup& j, uint32_t mode)
{
    const DuplexRow& r = kDuplexTable[mode];
    j.dwDuplex = r.duplex;
    j.dwDemultiplex = r.demultiplex;
    j.dwEndOfFileMode = r.endOfFile;
    j.dwKH30Mode = r.kh30;
    if (r.q9 >= 0)
        j.dwQ9EOPStyle = uint32_t(r.q9);
}

bool SetDuplex(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    CScanner* model = item->pScanner;
    KsJobSetup& j = item->Job;
    SCANPARAMETER_UNION a, d;
    model->GetAPScanParameter(&a);
    model->GetNewScanParameter(&d);
    // The application wants the rear side only, but the device request scans both.
    j.dwRearOnlyByDuplex = d.ScanMethod == 4 && a.ScanMethod == 5;
    // Without a two-sided device scan the device is not asked. The flags are still cleared, since
    // the item may hold those of an earlier duplex job.
    if (d.ScanMethod != 4) {
        j.dwDuplexTransferMode = j.dwDuplex = j.dwDemultiplex = j.dwEndOfFileMode = j.dwKH30Mode = 0;
        j.dwContinuousDuplex = 0;
        return true;
    }
    uint8_t reply[7] = {};
    if (!item->pIoObject->Read(reply, sizeof(reply), kDataTypeDuplexInfo)) {
        *f = Transport();
        return false;
    }
    // Byte 4 is the transfer mode, and bytes 5 and 6 are a big-endian word. The mode is then read
    // back from the model, so the job runs with the value the model holds.
    model->SetDuplexMode(static_cast<DeviceDuplexMode>(reply[4]));
    model->SetDeMuxDuplex(uint16_t((reply[5] << 8) | reply[6]));
    uint32_t mode = static_cast<uint32_t>(model->GetDuplexMode());
    j.dwDuplexTransferMode = mode;
    DbgPrintf(1, " - Get duplex transfer mode = %d", static_cast<int>(mode));
    // Device JPEG with continuous scanning is refused for every duplex transfer mode. The flags
    // tested here come from SetJobFlags, which must have run before.
    if ((j.dwDeviceJpeg && j.dwContinuous) || mode > 7) {
        // A mode beyond the table has no flags the job could run with.
        *f = Code(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        return false;
    }
    // Modes 4 and 5 have all-zero rows in the table, so the job would run without the duplex flag.
    // They cannot be combined with continuous scanning.
    if (mode == 4 || mode == 5) {
        if (j.dwContinuous) {
            *f = Code(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
            return false;
        }
        // SetJobFlags chose style 2 for a job that stops and ejects on a multiple feed. Such a job
        // moves to mode 6, and the model and the job flags are changed together so that they agree
        // with the table row applied below.
        if (static_cast<int>(model->GetDuplexMultiFeedStyle()) == 2) {
            mode = 6;
            DbgPrintf(1, " duplex multi-feed: set both page(status), reset duplex transfer mode = %d", 6);
            model->SetDuplexMode(static_cast<DeviceDuplexMode>(6));
            j.dwDuplexTransferMode = 6;
        }
    }
    ApplyDuplexRow(j, mode);
    j.dwContinuousDuplex = j.dwContinuous && !model->GetFeature(ksjob::kFeatureNoContinuousDuplex);
    return true;
}

bool DemultiplexBlock(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    SCANPARAMETER_UNION d;
    item->pScanner->GetNewScanParameter(&d);
    const uint32_t lineBytes = uint32_t(uint64_t(d.BitsPerPixel) * d.PixelNum / 8);
    // Cleared first, so a job without demultiplexing does not keep the block size of an earlier
    // one.
    item->Job.dwDemultiplexBlock = 0;
    if (!item->Job.dwDemultiplex)
        return true;
    uint8_t supported = 0;
    uint32_t block = 0;
    item->pScanner->GetDeMuxDuplexInformation(&supported, &block);
    // With a value of 1 the block is counted in lines and is turned into bytes here: 8 lines of
    // 2550 bytes make 20400. Otherwise it is used as it stands.
    if (supported == 1)
        block *= lineBytes;
    if (block == 0) {
        // A block of 0 leaves no whole chunk to read.
        *f = Code(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        return false;
    }
    item->Job.dwDemultiplexBlock = block;
    return true;
}

bool BuildChain(CScannerManagerScannerItem* item, KsChainSlot slot, uint32_t count,
                CImageProcess_InitializeParameter* list, const char* title, KsJobFailure* f)
{
    // An empty list is not an error. The slot is left alone, and BuildChains later tells from the
    // pointer whether there is a chain.
    if (count == 0)
        return true;
    DbgPrintf(1, title, static_cast<int>(count));
    DumpImageProcessVariables(1, count, list);
    CImageProcess* chain = new (std::nothrow) CImageProcess();
    if (chain == nullptr) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    // The chain goes into its slot before it is initialized, so that the item still holds it when
    // Initialize fails.
    item->Resources.pChain[slot] = chain;
    if (!chain->Initialize(count, list)) {
        *f = Code(chain->GetLastError() != 0 ? chain->GetLastError() : KS_NEG(VAZU_UNKNOW_ERROR));
        return false;
    }
    return true;
}

bool BuildChains(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    uint32_t count = 0;
    CImageProcess_InitializeParameter* list = nullptr;
    JobStageList(item, 0, &count, &list);
    if (!BuildChain(item, KS_CHAIN_FRONT, count, list, "Front Page Image Process Count = %i", f))
        return false;
    // Duplex here is the flag SetDuplex took from the transfer mode, not the scan method: in modes
    // 4 and 5 a two-sided scan gets no rear chain.
    if (item->Job.dwDuplex) {
        JobStageList(item, 1, &count, &list);
        if (!BuildChain(item, KS_CHAIN_REAR, count, list, "Rear Page Image Process Count = %i", f))
            return false;
    }
    if (item->Job.dwIRUV) {
        JobIRUVStageList(item, &count, &list);
        if (!BuildChain(item, KS_CHAIN_IRUV, count, list, "IR & UV Image Process Count = %i", f))
            return false;
    }
    KsJobSetup& j = item->Job;
    // Only the front and rear chains count here. An IR and UV chain alone does not set the JPEG
    // flag.
    const bool chained = item->Resources.pChain[KS_CHAIN_FRONT] != nullptr || item->Resources.pChain[KS_CHAIN_REAR];
    if (chained && j.dwDeviceJpeg)
        j.dwJpegWithChain = 1;
    if (item->pScanner->GetFeature(ksjob::kFeatureJpegReencode) && j.dwDeviceJpeg) {
        SCANPARAMETER_UNION d;
        item->pScanner->GetNewScanParameter(&d);
        // Bit 1 of CtrlMode asks for this, but it holds only when no chain handles the JPEG pages,
        // so the two flags are never both 1.
        j.dwJpegWithoutChain = j.dwJpegWithChain == 0 ? ((d.CtrlMode >> 1) & 1) : 0;
    }
    return true;
}

bool PlanSizesAndPipes(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    return SetUpJobResources(item, f);
}

void ResetContinuousReader(CScannerManagerScannerItem* item)
{
    if (!item->Job.dwContinuous)
        return;
    DbgPrintf(1, "Continuous scan reset variables");
    ResetReaderForContinuous(item);
    // The cancel flag is shared between threads, so it is cleared under its lock. Jobs that are
    // not continuous have returned above and leave it alone.
    EnterKsCriticalSection(&item->csCancel);
    item->dwCancel = 0;
    LeaveKsCriticalSection(&item->csCancel);
}

void ResetBackgroundEvent(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "Reset background event");
    // Both flags change under one lock, so no thread that takes the mutex sees one reset without
    // the other.
    LockKsMutex(&item->Background.mtxBackground);
    item->Background.byReady = 0;
    item->Background.byWaiting = 0;
    UnlockKsMutex(&item->Background.mtxBackground);
}

bool StartThreads(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    // Both resets come before the threads start. Done later, they could wipe out a state that a
    // running thread had just set.
    ResetContinuousReader(item);
    ResetBackgroundEvent(item);
    if (StartPipelineThreads(item))
        return true;
    *f = Code(KS_NEG(VAZU_SYSTEM_ERROR));
    return false;
}

// The order is part of the logic. The device is reserved before it is used, TransformRequest comes
// before the steps that read the device request, SetJobFlags before SetDuplex, and SetDuplex
// before the block size and the chains that depend on its flags. The threads come last, when the
// sizes, chains and pipes they work with are in place.
const Step kSteps[] = {
    ReserveForJob, SendPendingHostImage, ReadNvmForModel, CheckPaper, CheckLamp, TransformRequest,
    JpegTables,    SetJobFlags,          SendWindow,      SendHWProcess, StartImprinter, SetDuplex,
    DemultiplexBlock, BuildChains,       PlanSizesAndPipes, StartThreads,
};

// Ends a failed start: the failure is recorded and both job flags are cleared, so the next
// StartJob runs all the steps again. It returns 0 so that StartJob can pass the result straight
// on.
int Fail(CScannerManagerScannerItem* item, const KsJobFailure& failure, const char* what)
{
    RecordJobFailure(item, failure, what);
    item->dwJobStarted = 0;
    item->dwJobActive = 0;
    DbgPrintf(1, "<=StartJob() ret=%d", 0);
    return 0;
}

}  // namespace

int StartJob(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "=>StartJob()");
    // A job that is already running is only marked active again. None of the steps is repeated, so
    // the device is neither reserved nor set up twice.
    if (item->dwJobStarted) {
        item->dwJobActive = 1;
        DbgPrintf(1, "<=StartJob() ret=%d", 1);
        return 1;
    }
    for (Step step : kSteps) {
        // Each step gets a fresh failure record, so nothing carries over from the step before.
        KsJobFailure failure{KsJobFailure::Code, 0};
        try {
            if (!step(item, &failure))
                return Fail(item, failure, nullptr);
        } catch (const std::bad_alloc& e) {
            return Fail(item, KsJobFailure{KsJobFailure::OutOfMemory, 0}, e.what());
        }
    }
    item->dwJobStarted = 1;
    item->dwJobActive = 1;
    DbgPrintf(1, "<=StartJob() ret=%d", 1);
    return 1;
}

// Returns 1 only when the device reports the lamp as on, with a 1 in byte 4 of the reply. In every
// other case it returns 0 and leaves the reason in LastStatus.LastError, where CheckLamp picks it
// up.
int DoLightCheck(CScannerManagerScannerItem* item)
{
    IoObject* io = item->pIoObject;
    uint8_t reply[5] = {};
    if (!io->Read(reply, sizeof(reply), kDataTypeLamp)) {
        // When the read fails without a status, the system error stands in, so that the caller
        // does not get code 0.
        item->LastStatus.LastError = io->GetStatusWord() != 0 ? io->GetStatusWord() : KS_NEG(VAZU_SYSTEM_ERROR);
        return 0;
    }
    if (reply[4] == 1)
        return 1;
    if (reply[4] == 0) {
        const uint8_t* inquiry = item->pScanner->InquiryBytes();
        // Byte 88 exists only from an inquiry length of 89. Its bit 0x20 decides whether the
        // switch-on command is sent at all.
        if (item->pScanner->GetInquiryLength() > 88 && (inquiry[88] & 0x20) != 0) {
            const uint8_t on[5] = {0, 0, 1, 5, 1};
            if (!io->Send(on, sizeof(on), kDataTypeLamp)) {
                item->LastStatus.LastError = io->GetStatusWord();
                return 0;
            }
        }
        // The call fails even when the switch-on command went through. This job start ends with
        // the lamp reported as off, and only a new check can find it on.
        item->LastStatus.LastError = KSAPI_LAMP_OFF;
        return 0;
    }
    // Any state other than 0 and 1 is reported as the scanner still warming up.
    item->LastStatus.LastError = KS_NEG(VAZU_SCANNER_WARM_UP);
    return 0;
}
