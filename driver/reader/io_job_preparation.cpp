// Stage 0: the device reader prepares the device once per job.
#include <cstring>

#include "job/job_features.h"
#include "job/job_model_calls.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeTuneBottomRight = 0x95;
constexpr uint16_t kDataTypeTuneTopLeft = 0x96;
constexpr uint16_t kDataTypeJpegTables = 0x8B;
constexpr uint32_t kJpegTableBlock = 132;
constexpr uint16_t kCompressionHostTables = 0x84;

// An offset past the reported inquiry length reads as 0, so option bits tested on it count as
// unset.
uint8_t InquiryByte(const IoThreadState& s, uint32_t offset)
{
    return s.model->GetInquiryLength() > offset ? s.model->InquiryBytes()[offset] : 0;
}

void Check(bool ok, int stage)
{
    if (!ok)
        ThrowStage(stage);
}

// Formats 3 to 6 count as JPEG here; they rule the background out only on models with the device
// JPEG feature.
bool Background(const IoThreadState& s)
{
    const bool jpeg = s.format >= 3 && s.format <= 6;
    return s.d.byBackgroundLines != 0 && (!s.model->GetFeature(ksjob::kFeatureDeviceJpeg) || !jpeg);
}

// Packs two lengths into a 10-byte block, high byte first, with their top bits moved into the
// flags. Flag bit 0 is the top bit of `first`; bit 1 is set when the two top bits differ. With
// both inquiry bits set, 0x8005 and 0x0003 give flags 3 and magnitudes 5 and 3, so the block ends
// 0, 3, 0, 5, 0, 3.
void TuneBlock(IoThreadState& s, uint16_t dataType, uint16_t first, uint16_t second, int stage)
{
    const uint8_t bits = InquiryByte(s, 91);
    uint16_t flags = 0;
    const uint16_t v1 = (bits & 1) ? first : 0;
    const uint16_t v2 = (bits & 2) ? second : 0;
    if (bits & 1)
        flags |= (first >> 15) & 1;
    if ((bits & 2) && ((first ^ second) & 0x8000))
        flags |= 2;
    const uint8_t block[10] = {0, 0, 1, 10, uint8_t(flags >> 8), uint8_t(flags), uint8_t((v1 & 0x7FFF) >> 8),
                               uint8_t(v1 & 0xFF), uint8_t((v2 & 0x7FFF) >> 8), uint8_t(v2 & 0xFF)};
    Check(s.io->Send(block, sizeof(block), dataType), stage);
}

void JpegTables(IoThreadState& s)
{
    if (s.format < 3 || s.format > 6)
        return;
    // Four leading bytes, then 64 of luminance and 64 of chrominance, 132 in all.
    uint8_t block[kJpegTableBlock] = {};
    if (s.d.Compression == kCompressionHostTables) {
        block[2] = 1;
        block[3] = 0x84;
        std::memcpy(block + 4, s.item->byLuminanceQuant, 64);
        std::memcpy(block + 68, s.item->byChrominanceQuant, 64);
        Check(s.io->Send(block, sizeof(block), kDataTypeJpegTables), IO_STAGE_PREPARE);
        return;
    }
    // Any other compression takes the tables from the device. A failed read throws here, before
    // the item's tables are overwritten.
    Check(s.io->Read(block, sizeof(block), kDataTypeJpegTables), IO_STAGE_PREPARE);
    std::memcpy(s.item->byLuminanceQuant, block + 4, 64);
    std::memcpy(s.item->byChrominanceQuant, block + 68, 64);
}

}  // namespace

// `stage` is what a failed send throws, so the caller decides which stage the failure is reported
// under.
void SendTuneLengths(IoThreadState& s, int stage)
{
    if (!s.feeder || (InquiryByte(s, 91) & 3) == 0)
        return;
    TuneBlock(s, kDataTypeTuneBottomRight, s.d.TuneScanLengthBottom, s.d.TuneScanLengthRight, stage);
    TuneBlock(s, kDataTypeTuneTopLeft, s.d.TuneScanLengthTop, s.d.TuneScanLengthLeft, stage);
}

// The first step whose result fails its check throws IO_STAGE_PREPARE, and the steps after it do
// not run.
void PrepareJob(IoThreadState& s)
{
    CScannerManagerScannerItem* item = s.item;
    if (s.feeder && s.model->GetFeature(ksjob::kFeatureFeederBackgroundScan) && Background(s)) {
        DbgPrintf(1, "IOThread: ScanBackground");
        Check(JobScanBackground(item), IO_STAGE_PREPARE);
    }
    SendTuneLengths(s, IO_STAGE_PREPARE);
    JpegTables(s);
    // Must follow JpegTables, which may have just replaced the item's tables; WritePageInformation
    // later sends these copies with the page information.
    std::memcpy(s.luminance, item->byLuminanceQuant, sizeof(s.luminance));
    std::memcpy(s.chrominance, item->byChrominanceQuant, sizeof(s.chrominance));
    if (!s.model->GetFeature(ksjob::kFeatureNoCalibration))
        Check(JobCalibrate(item), IO_STAGE_PREPARE);
    if (s.format == 1 || s.format == 2 || s.model->GetFeature(static_cast<Device_Features>(16)))
        Check(JobSendColourMatrix(item), IO_STAGE_PREPARE);
    DbgPrintf(1, "IOThread:Send Gamma");
    Check(JobSendGammaTables(item), IO_STAGE_PREPARE);
    if (s.feeder) {
        // The opposite feature test to the one at the top, so a job either scans the background
        // there or reads it here, never both.
        if (!s.model->GetFeature(ksjob::kFeatureFeederBackgroundScan) && Background(s)) {
            DbgPrintf(1, "IOThread: ReadBackground");
            Check(JobReadBackground(item), IO_STAGE_PREPARE);
        }
        DbgPrintf(1, "IOThread: Counting Padding Values");
        // Runs for every feeder job, even without a background, and after whichever step obtained
        // one.
        JobCountPaddingValues(item);
    }
}
