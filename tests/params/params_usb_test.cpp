// Scan request, gamma, hardware processing, calibration data, pass-through
// and the I/O bracket against the emulated scanner; and the window the
// transform builds, taken by the device.
#include <cstring>
#include <functional>

#include "model/scanner.h"
#include "model/window_descriptor.h"
#include "transport/io_object.h"
#include "usb_fixture.h"

namespace {

// Baseline request that the tests copy and alter. One byte per grey pixel makes BytesPerLine equal
// PixelNum, so a test that changes depth or width must change BytesPerLine with it. Zeroing the
// record first gives defined values to the fields not set here, which also go to the driver.
SCANPARAMETER_VER200 GreyA4()
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = 116;
    p.BaseRes = 300;
    p.Width = 2480;
    p.Length = 3508;
    p.XRes = p.YRes = 300;
    p.PixelNum = 2480;
    p.LineNum = 3508;
    p.BytesPerLine = 2480;
    p.ScanMode = 2;
    p.ScanMethod = 1;
    p.BitsPerPixel = 8;
    return p;
}

// Finds one channel's table in the flat gamma buffer. Heads count from 1 and channels from 0, with
// four equal tables per head. With 2048 bytes per head a table takes 512 bytes, so head 2, channel
// 1 starts at 2048 + 512 = 2560.
const uint8_t* GammaTable(CScannerManagerScannerItem* item, int head, int channel)
{
    const uint32_t size = item->wGammaBytesPerHead / 4;
    return item->pGammaTable + (head - 1) * item->wGammaBytesPerHead + channel * size;
}

TEST_F(ParamsUsb, SetParameterStoresWithoutDeviceCommands)
{
    Open();
    SCANPARAMETER_VER200 p = GreyA4();
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    EXPECT_TRUE(trace->entries().empty()) << "the window goes to the device at job start";
    SCANPARAMETER_UNION stored;
    Item()->pScanner->GetAPScanParameter(&stored);
    // Only sizeof(p) bytes are compared, because the getter fills the union type while the request
    // was the version 200 record.
    EXPECT_EQ(std::memcmp(&stored, &p, sizeof(p)), 0);
}

TEST_F(ParamsUsb, RefusedRequestIsStoredAnyway)
{
    Open();
    SCANPARAMETER_VER200 p = GreyA4();
    // The call must fail, yet the getter afterwards returns 1200: a refused value still replaces
    // the stored request.
    p.XRes = p.YRes = 1200;
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), -2005);
    SCANPARAMETER_UNION stored;
    Item()->pScanner->GetAPScanParameter(&stored);
    EXPECT_EQ(stored.XRes, 1200);
    // Going back to 300 dpi before spoiling the version makes the next check meaningful: a stored
    // XRes still at 1200 can only come from the earlier call.
    p = GreyA4();
    p.Version = 100;
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), -2005);
    Item()->pScanner->GetAPScanParameter(&stored);
    EXPECT_EQ(stored.XRes, 1200) << "a record of another version is not stored";
    // An unknown handle gives -2019, distinct from the -2005 of a bad parameter.
    DWORD nobody = 77;
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &nobody, &p), -2019);
}

TEST_F(ParamsUsb, InfraredUltravioletOrderIsRewritten)
{
    Open();
    SCANPARAMETER_VER200 p = GreyA4();
    p.ScanMode = 0x08000007;
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), -2005) << "the ZOD50 has no IR or UV";
    SCANPARAMETER_UNION stored;
    Item()->pScanner->GetAPScanParameter(&stored);
    // The order is rewritten in the stored copy even though the call was refused: the low digit
    // goes from 7 to 6 and bit 24 is set, so 0x08000007 becomes 0x09000006.
    EXPECT_EQ(stored.ScanMode, 0x09000006u);
}

TEST_F(ParamsUsb, DuringAJobTheRequestIsKept)
{
    Open();
    SCANPARAMETER_VER200 p = GreyA4();
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    // Setting the flag by hand stands for a running job without starting one. The setter then
    // answers 0 but drops the request, so only the stored resolution, 300 and not 150, shows what
    // happened.
    Item()->dwJobActive = 1;
    SCANPARAMETER_VER200 other = GreyA4();
    other.XRes = other.YRes = 150;
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &other), 0);
    Item()->dwJobActive = 0;
    SCANPARAMETER_UNION stored;
    Item()->pScanner->GetAPScanParameter(&stored);
    EXPECT_EQ(stored.XRes, 300);
}

TEST_F(ParamsUsb, GammaHeadsAndChannels)
{
    Open();
    CScannerManagerScannerItem* item = Item();
    // A falling ramp, 255 at index 0 down to 0 at index 255.
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(255 - i);
    // Taken before the first call, this copy of head 1 is the reference for channel 0 of both
    // heads, so the check also relies on the two heads starting out equal there.
    std::vector<uint8_t> channel0(GammaTable(item, 1, 0), GammaTable(item, 1, 0) + 256);
    // The last two arguments are channel and head, in that order. Zero for both writes channels 1
    // to 3 of both heads and leaves channel 0 alone.
    ASSERT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 0, 0), 0);
    for (int head = 1; head <= 2; ++head) {
        EXPECT_EQ(std::vector<uint8_t>(GammaTable(item, head, 0), GammaTable(item, head, 0) + 256), channel0);
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(std::vector<uint8_t>(GammaTable(item, head, c), GammaTable(item, head, c) + 256), table);
    }
    EXPECT_EQ(item->dwGammaChanged, 1u);
    // The flag is cleared by hand so that the next call can be judged alone. Channel 2 of head 1
    // already holds this table from the call for all heads.
    item->dwGammaChanged = 0;
    ASSERT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 2, 1), 0);
    EXPECT_EQ(item->dwGammaChanged, 0u) << "an equal table changes nothing";
    // Channel 5 is accepted while the head is 0 and refused once a head is named; head 3 is
    // refused because there are only two.
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 5, 0), 0);
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 5, 1), -2005);
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 1, 3), -2005);
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 100, 8, 1, 1), -2005)
        << "a table of another size on an 8-bit device";
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, nullptr, 256, 8, 1, 1), -2005);
    EXPECT_TRUE(trace->entries().empty());
}

TEST_F(ParamsUsb, GammaWidenedOnSixteenBitDevices)
{
    emu::zod::Zod50Options o;
    // The patched inquiry byte has to be in the options before Open. It gives 2048 bytes per head,
    // which is four tables of 256 two-byte entries.
    o.inquiryPatches = {{120, {0x11}}};
    Open(o);
    CScannerManagerScannerItem* item = Item();
    ASSERT_EQ(item->wGammaBytesPerHead, 2048);
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(255 - i);
    ASSERT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 1, 2), 0);
    const uint8_t* stored = GammaTable(item, 2, 1);
    // Each 8-bit value lands in the high byte of a little-endian word with a zero low byte. Entry
    // 0 is 255 and is stored as 00 FF, entry 1 is 254 and is stored as 00 FE, and entry 255 ends
    // at byte 511 with 0.
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0xFF);
    EXPECT_EQ(stored[2], 0x00);
    EXPECT_EQ(stored[3], 0xFE);
    EXPECT_EQ(stored[511], 0x00);
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 100, 8, 1, 2), -2005)
        << "widening reads 256 bytes";
}

TEST_F(ParamsUsb, HardwareProcessingSlots)
{
    emu::zod::Zod50Options o;
    // Hardware processing is accepted here with this inquiry byte patched; the test on the default
    // device expects a refusal.
    o.inquiryPatches = {{101, {0x04}}};
    Open(o);
    CScanner* model = Item()->pScanner;
    HWIMAGEPROCPARAMETER_VER200 hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.Version = 200;
    hw.Size = 132;
    hw.CropBgPaddingR = 9;
    // The last argument counts sides from 1 while the model's slots count from 0, so side 2 is
    // read back from slot 1.
    ASSERT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 2), 0);
    HWIMAGEPROCPARAMETER_UNION slot;
    model->GetAPHWImageProcParm(&slot, 1);
    EXPECT_EQ(slot.CropBgPaddingR, 9);
    model->GetAPHWImageProcParm(&slot, 0);
    EXPECT_EQ(slot.CropBgPaddingR, 0) << "side 2 changes slot 1 only";
    // The index of HWProcessFlag selects a question, not a side: flag 0 is set although only side
    // 2 was sent, and flag 1 stays 0 until a record asks for rotation.
    EXPECT_EQ(model->HWProcessFlag(0), 1) << "requested even with processing off";
    EXPECT_EQ(model->HWProcessFlag(1), 0);
    hw.Rotate = 1;
    ASSERT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 1), 0);
    model->GetAPHWImageProcParm(&slot, 0);
    EXPECT_EQ(slot.Rotate, 1);
    EXPECT_EQ(model->HWProcessFlag(1), 1) << "rotation may deform the image";
    EXPECT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 3), -2005);
}

TEST_F(ParamsUsb, HardwareProcessingNeedsTheDevice)
{
    Open();
    HWIMAGEPROCPARAMETER_VER200 hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.Version = 200;
    EXPECT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 0), -2005);
}

TEST_F(ParamsUsb, DuringAJobGammaAndProcessingAreKept)
{
    emu::zod::Zod50Options o;
    o.inquiryPatches = {{101, {0x04}}};
    Open(o);
    CScannerManagerScannerItem* item = Item();
    // The bytes are copied into a vector because GammaTable points into the live buffer; a kept
    // pointer would show any later change and compare equal to itself.
    const std::vector<uint8_t> before(GammaTable(item, 1, 1), GammaTable(item, 1, 1) + 256);
    item->dwJobActive = 1;
    std::vector<uint8_t> table(256, 7);
    // Both setters answer 0 while the job flag is set, so the return codes prove nothing. The
    // table, the change flag, the processing flag and the slot are checked instead.
    EXPECT_EQ(KSSetGamma(KS_APPLICATION_ID, &handle, table.data(), 256, 8, 1, 1), 0);
    HWIMAGEPROCPARAMETER_VER200 hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.Version = 200;
    hw.Rotate = 1;
    EXPECT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 0), 0);
    item->dwJobActive = 0;
    EXPECT_EQ(std::vector<uint8_t>(GammaTable(item, 1, 1), GammaTable(item, 1, 1) + 256), before);
    EXPECT_EQ(item->dwGammaChanged, 0u);
    EXPECT_EQ(item->pScanner->HWProcessFlag(0), 0);
    HWIMAGEPROCPARAMETER_UNION slot;
    item->pScanner->GetAPHWImageProcParm(&slot, 0);
    EXPECT_EQ(slot.Rotate, 0);
}

TEST_F(ParamsUsb, CalibrationDataStartsOnce)
{
    emu::zod::Zod50Options o;
    o.deviceCalibrationPasses = 2;
    Open(o);
    DWORD passes = 0;
    ASSERT_EQ(KSResetCalibrationData(KS_APPLICATION_ID, &handle, &passes), 0);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(KSDoCalibrationData(KS_APPLICATION_ID, &handle), 0);
    ASSERT_EQ(KSDoCalibrationData(KS_APPLICATION_ID, &handle), 0);
    // Each KSDoCalibrationData call adds one read of 0x6D, while the read of 0x6F and the send of
    // 0x60 appear once per reset, however many passes follow.
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint16_t>>{
                              {kRead, 0x6F}, {kSend, 0x60}, {kRead, 0x6D}, {kRead, 0x6D}}));
    // Without clearing the trace, the second expectation would also see the four commands of the
    // first run.
    trace->clear();
    ASSERT_EQ(KSResetCalibrationData(KS_APPLICATION_ID, &handle, &passes), 0);
    ASSERT_EQ(KSDoCalibrationData(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint16_t>>{{kRead, 0x6F}, {kSend, 0x60}, {kRead, 0x6D}}))
        << "a reset starts a new run";
}

// A missing data buffer is refused, but otherwise the calls answer 0 whatever the pipe type. The
// trace is checked after the lock and unlock too, so none of these calls may send a command. The
// handle is still verified.
TEST_F(ParamsUsb, PassThroughIsInert)
{
    Open();
    uint8_t data[4] = {};
    KS_USB_BYPASS bypass;
    std::memset(&bypass, 0, sizeof(bypass));
    EXPECT_EQ(KSUSBBypass(KS_APPLICATION_ID, &handle, &bypass, nullptr), -2005);
    bypass.PipeType = 7;
    EXPECT_EQ(KSUSBBypass(KS_APPLICATION_ID, &handle, &bypass, data), 0);
    bypass.PipeType = 1;
    EXPECT_EQ(KSUSBBypass(KS_APPLICATION_ID, &handle, &bypass, data), 0);
    KS_SCSI_PASS_THROUGH command;
    std::memset(&command, 0, sizeof(command));
    EXPECT_EQ(KSSCSICommand(KS_APPLICATION_ID, &handle, &command), 0);
    EXPECT_EQ(KSIOLock(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(KSIOUnlock(KS_APPLICATION_ID, &handle), 0);
    EXPECT_TRUE(trace->entries().empty());
    DWORD nobody = 55;
    EXPECT_EQ(KSIOLock(KS_APPLICATION_ID, &nobody), -2019);
}

// The window the model builds for a request, sent as the job start will
// send it: the device must take it.
struct WireWindowCase {
    const char* name;
    // Applied to a fresh GreyA4 record, so a case lists only what differs from the grey A4 page.
    std::function<void(SCANPARAMETER_VER200&)> change;
};

const WireWindowCase kWireWindows[] = {
    {"grey feeder", [](SCANPARAMETER_VER200&) {}},
    {"colour flatbed 600", [](SCANPARAMETER_VER200& p) {
         p.ScanMode = 4; p.BitsPerPixel = 24; p.ScanMethod = 0; p.XRes = p.YRes = 600;
         p.PixelNum = 4960; p.LineNum = 7016; p.BytesPerLine = 3 * 4960; }},
    {"line art duplex", [](SCANPARAMETER_VER200& p) {
         // At one bit per pixel a line of 2480 pixels takes 2480 / 8 = 310 bytes.
         p.ScanMode = 0; p.BitsPerPixel = 1; p.ScanMethod = 4; p.BytesPerLine = 310; p.JobPages = 4; }},
    {"colour JPEG duplex stop on multi-feed", [](SCANPARAMETER_VER200& p) {
         p.ScanMode = 0x5000004; p.BitsPerPixel = 24; p.Compression = 0x84; p.ScanMethod = 4;
         p.BytesPerLine = 3 * 2480; p.ExtParam0 = (1u << 5) | (1u << 3); }},
    {"halftone 150 dpi", [](SCANPARAMETER_VER200& p) {
         // Half the resolution halves both counts: 2480 to 1240 pixels and 3508 to 1754 lines. One
         // bit per pixel then gives 1240 / 8 = 155 bytes.
         p.ScanMode = 1; p.BitsPerPixel = 1; p.DitherIndex = 1; p.XRes = p.YRes = 150; p.PixelNum = 1240;
         p.LineNum = 1754; p.BytesPerLine = 155; }},
    {"grey open length with overscan", [](SCANPARAMETER_VER200& p) {
         // All bits set in both the line count and the length marks a page whose end is not known
         // in advance.
         p.LineNum = 0xFFFFFFFF; p.Length = 0xFFFFFFFF; p.Top = 0; p.DetectFeedLength = 0; }},
};

// ParamsUsb already is a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WireWindow : public ParamsUsb, public ::testing::WithParamInterface<WireWindowCase> {};

TEST_P(WireWindow, DeviceTakesIt)
{
    Open();
    SCANPARAMETER_VER200 p = GreyA4();
    GetParam().change(p);
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    CScannerManagerScannerItem* item = Item();
    // The transform has to run first, since the descriptor is built from the values it leaves in
    // the model.
    item->pScanner->TransformScanParameter(item);
    KS_WindowDataSet_VER2 w;
    item->pScanner->GetWindowDescriptor(item, &w);
    IoObject* io = item->pIoObject;
    ASSERT_TRUE(io->IoLockStart());
    // A non-fatal check is used inside the bracket, so that a refused window still reaches
    // IoLockEnd.
    EXPECT_TRUE(io->SetWindow(w.byData, sizeof(w.byData))) << "status " << io->GetStatusWord();
    io->IoLockEnd();
    // Exactly one entry means that storing the request, the transform and the bracket put no
    // command of their own on the wire.
    ASSERT_EQ(trace->entries().size(), 1u);
    EXPECT_EQ(trace->entries()[0].block[0], 0xE4);
    EXPECT_EQ(trace->entries()[0].status, 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, WireWindow, ::testing::ValuesIn(kWireWindows),
                         [](const ::testing::TestParamInfo<WireWindowCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so two cases must not differ in
                             // punctuation alone. "colour flatbed 600" becomes
                             // "colour_flatbed_600".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
