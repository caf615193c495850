// Push buttons, the shading exchange, flash-RAM and ultrasonic data and
// host images through the KS calls against the emulated ZOD50 over USB.
#include <cstring>
#include <vector>

#include "ksapi_peripherals.h"
#include "peripherals/host_image_store.h"
#include "periph_sim_fixture.h"
#include "transport/io_object.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kRead = 0xA8;
constexpr uint8_t kSend = 0xAA;

// Options for a device whose buttons are read by the interrupt path; the driver chooses the path
// from the inquiry data.
emu::zod::Zod50Options InterruptButtons()
{
    emu::zod::Zod50Options o;
    o.inquiryPatches.push_back({125, {0x84}});  // bulk button bit clear
    return o;
}

using Buttons = PeriphSim;

TEST_F(Buttons, BulkModeReadsTheButtonBlock)
{
    Open(emu::zod::Zod50Options{});
    device->pressButton(3, 2);
    // A null record asks the call to make one; the test then owns it and frees it at the end.
    void* record = nullptr;
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    ASSERT_NE(record, nullptr);
    const auto* r = static_cast<const READBUTTONINDEX_VER200*>(record);
    EXPECT_EQ(r->Version, 1);  // the block's own version byte
    EXPECT_EQ(r->Size, 20);
    EXPECT_EQ(r->PressState, 1);
    EXPECT_EQ(r->ButtonIndex[0], 3);
    EXPECT_EQ(r->FuncNum, 2);
    EXPECT_EQ(Bytes(r->Reserved, r->Reserved + 8), Bytes(8, 0));
    EXPECT_EQ(Steps(), (std::vector<Step>{{kRead, 0x00A1, 'I', 20}}));
    // The press is reported once.
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    // The second call was given the record of the first and fills it again, so r still points to
    // the right place.
    EXPECT_EQ(r->PressState, 0);
    EXPECT_EQ(r->ButtonIndex[0], 0);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, record), 0);
}

TEST_F(Buttons, InterruptModeReadsTheReport)
{
    Open(InterruptButtons());
    device->pressButton(4, 7);
    READBUTTONINDEX_VER200 r;
    std::memset(&r, 0xEE, sizeof(r));
    // With a pointer to the caller's own record the call fills that one and must not replace it,
    // so there is nothing to free.
    void* record = &r;
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_EQ(record, &r);
    EXPECT_EQ(r.Version, 200);
    EXPECT_EQ(r.Size, 20);
    EXPECT_EQ(r.PressState, 1);
    EXPECT_EQ(r.ButtonIndex[0], 4);
    EXPECT_EQ(r.ButtonIndex[1], 0);
    EXPECT_EQ(r.FuncNum, 7);
    EXPECT_EQ(r.ReportByte8, 0xEE) << "USB reports seven bytes; the eighth stays";
    EXPECT_EQ(Bytes(r.Reserved, r.Reserved + 8), Bytes(8, 0));
    EXPECT_TRUE(Steps().empty()) << "no command on the interrupt path";
    // Nothing pending: success and a zero state.
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    // Having nothing to report is not an error: the record is still filled in, with its version
    // and a zero state, so a caller can poll.
    EXPECT_EQ(r.Version, 200);
    EXPECT_EQ(r.PressState, 0);
    EXPECT_EQ(r.ButtonIndex[0], 0);
}

TEST_F(Buttons, AFailedInterruptReadIsAnError)
{
    Open(InterruptButtons());
    // A successful command leaves a clean status word behind.
    BYTE data[16];
    // Because this read succeeds, the code checked after the unplugging can only come from the
    // button read itself and not from an earlier failure.
    ASSERT_EQ(KSReadUltraSonicRawData(KS_APPLICATION_ID, &handle, data, sizeof(data)), 0);
    Unplug();
    READBUTTONINDEX_VER200 r = {};
    void* record = &r;
    EXPECT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), -2023);
    // The record started as zeros, so a version of 200 would mean that a report had been built
    // from a failed read.
    EXPECT_NE(r.Version, 200);
}

// While a job runs, the call returns success and a record of 20 zero bytes without asking the
// device, although a press is waiting there.
TEST_F(Buttons, DuringAJobNothingIsAsked)
{
    Open(emu::zod::Zod50Options{});
    device->pressButton(1, 1);
    item->dwJobActive = 1;
    READBUTTONINDEX_VER200 r;
    std::memset(&r, 0xEE, sizeof(r));
    void* record = &r;
    EXPECT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + 20), Bytes(20, 0));
    EXPECT_TRUE(Steps().empty());
    // Set by hand above, so it is taken back before TearDown closes the device.
    item->dwJobActive = 0;
}

TEST_F(Buttons, UnknownHandle)
{
    Open(emu::zod::Zod50Options{});
    DWORD other = 99;
    void* record = nullptr;
    EXPECT_EQ(KSReadPushButton(KS_APPLICATION_ID, &other, &record), -2019);
    // The handle is checked before a record is made, so the caller has nothing to free after this
    // error.
    EXPECT_EQ(record, nullptr);
}

using SensorData = PeriphSim;

// Builds a control record by offsets. Data begins after the two-byte version, so an index is the
// record offset minus 2.
RAWDATACONTROL_VER200 ControlRecord(uint8_t sensor, uint8_t mode)
{
    RAWDATACONTROL_VER200 r = {};
    r.Version = 200;
    const uint16_t word = 0x1234;
    // Written in host byte order; the block sent to the device carries it as 0x12, 0x34.
    std::memcpy(&r.Data[2], &word, 2);  // record offset 4
    for (int i = 0; i < 6; ++i)
        r.Data[4 + i] = uint8_t(i + 1);  // record offsets 6-11
    r.Data[18] = sensor;                 // offset 20
    r.Data[19] = mode;                   // offset 21
    return r;
}

// The control record, the shading exchange and the flash-RAM information work in a chain. The
// first is only kept, the second sends it and keeps the device's reply, and the third computes its
// answer from both without an exchange of its own.
TEST_F(SensorData, ShadingExchangeAndFlashRamInfo)
{
    Open(emu::zod::Zod50Options{});
    RAWDATACONTROL_VER200 control = ControlRecord(4, 7);
    ASSERT_EQ(KSSendRawDataControl(KS_APPLICATION_ID, &handle, &control), 0);
    EXPECT_TRUE(Steps().empty()) << "the control record is only kept";
    ASSERT_EQ(KSShadingCalibration(KS_APPLICATION_ID, &handle, 9), 0);
    EXPECT_EQ(Steps(), (std::vector<Step>{{kSend, 0x0093, 'O', 20}, {kRead, 0x0099, 'I', 36}}));
    // The kept record supplies the word, the bytes 1 to 6 and the sensor byte 4, and the 9 is the
    // value passed to the call. Mode 7 goes out as 1 in byte 15, and byte 3 holds the length, 20.
    EXPECT_EQ(device->storedSend(0x0093),
              (Bytes{0, 0, 1, 20, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 4, 9, 1, 1, 0, 0, 0, 0}));
    FLASHRAMINFO_VER200 info;
    std::memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(KSReadFlashRAMInfo(KS_APPLICATION_ID, &handle, &info), 0);
    EXPECT_EQ(info.Version, 200);
    EXPECT_EQ(info.Size, 44);
    EXPECT_EQ(+info.Marker, 0xAABBCCu);
    EXPECT_EQ(+info.LineSize, 0x1000u * 3);  // the device's WORD 0x1000, sensor byte 4
    // A new control record changes the scale of the same exchange's result.
    control = ControlRecord(1, 0);
    ASSERT_EQ(KSSendRawDataControl(KS_APPLICATION_ID, &handle, &control), 0);
    // The reply of the earlier exchange is still in use, now with sensor byte 1: 0x1000 / 8 =
    // 0x200.
    ASSERT_EQ(KSReadFlashRAMInfo(KS_APPLICATION_ID, &handle, &info), 0);
    EXPECT_EQ(+info.LineSize, 0x1000u / 8);
    // A record of another version is refused and the kept one stays.
    RAWDATACONTROL_VER200 old = ControlRecord(4, 0);
    old.Version = 100;
    EXPECT_EQ(KSSendRawDataControl(KS_APPLICATION_ID, &handle, &old), -2005);
    ASSERT_EQ(KSReadFlashRAMInfo(KS_APPLICATION_ID, &handle, &info), 0);
    EXPECT_EQ(+info.LineSize, 0x1000u / 8);
    EXPECT_EQ(Steps().size(), 2u) << "the info call sends nothing";
}

TEST_F(SensorData, FlashRamAndUltrasonicReads)
{
    Open(emu::zod::Zod50Options{});
    // 300 bytes run past the point where the byte pattern starts again: index 255 holds 255 and
    // index 256 holds 0.
    Bytes flash(300, 0xEE);
    ASSERT_EQ(KSReadFlashRAMData(KS_APPLICATION_ID, &handle, flash.data(), DWORD(flash.size())), 0);
    for (size_t i = 0; i < flash.size(); ++i)
        ASSERT_EQ(flash[i], uint8_t(i)) << i;
    Bytes sonic(64, 0xEE);
    ASSERT_EQ(KSReadUltraSonicRawData(KS_APPLICATION_ID, &handle, sonic.data(), DWORD(sonic.size())), 0);
    for (size_t i = 2; i < sonic.size(); ++i)
        ASSERT_EQ(sonic[i], uint8_t(i * 7)) << i;
    EXPECT_EQ(Steps(), (std::vector<Step>{{kRead, 0x009A, 'I', 300}, {kRead, 0x009C, 'I', 64}}));
}

TEST_F(SensorData, FailedReadsReportTheTransportCode)
{
    Open(emu::zod::Zod50Options{});
    Unplug();
    // The fill value proves the clearing: after the failed read the buffer holds zeros and not the
    // 0xEE it started with.
    Bytes data(32, 0xEE);
    EXPECT_EQ(KSReadUltraSonicRawData(KS_APPLICATION_ID, &handle, data.data(), 32), -2023);
    EXPECT_EQ(data, Bytes(32, 0)) << "the buffer is cleared first";
    EXPECT_EQ(KSReadFlashRAMData(KS_APPLICATION_ID, &handle, data.data(), 32), -2023);
    EXPECT_EQ(KSShadingCalibration(KS_APPLICATION_ID, &handle, 1), -2023);
}

using HostImage = PeriphSim;

// A 24-bit colour description. For 4 x 3 pixels a line takes 12 bytes and the image 36, the amount
// the test below sends.
SENDIMAGEINFORMATION_VER200 ColourImage(DWORD width, DWORD height)
{
    SENDIMAGEINFORMATION_VER200 info = {};
    info.Version = 200;
    info.Size = sizeof(info);
    info.ImageMode = 4;
    info.ImageWidth = width;
    info.ImageHeight = height;
    info.BitsPerPixel = 24;
    return info;
}

// Takes a host image the whole way: described, collected in pieces, sent to the device at the job
// start and read back as a scan would be. The last part plays the job by hand, so it has to take
// the lock, reserve the units and set the mode itself.
TEST_F(HostImage, SentProcessedAndReadBack)
{
    Open(emu::zod::Zod50Options{});
    SENDIMAGEINFORMATION_VER200 info = ColourImage(4, 3);
    ASSERT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, &info), 0);
    Bytes image(36);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(0x40 + i);
    ASSERT_EQ(KSStartSend(KS_APPLICATION_ID, &handle), 0);
    ASSERT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, image.data(), 20), 0);
    // An empty piece in the middle is accepted and adds nothing: 20 + 0 + 16 = 36 bytes.
    ASSERT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, image.data() + 20, 0), 0);
    ASSERT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, image.data() + 20, 16), 0);
    ASSERT_EQ(KSStopSend(KS_APPLICATION_ID, &handle), 0);
    EXPECT_TRUE(Steps().empty()) << "collecting sends nothing";
    ASSERT_EQ(item->dwHostImageLength, 36u);
    EXPECT_EQ(Bytes(item->pHostImage, item->pHostImage + 36), image);

    EXPECT_EQ(Bytes(item->byHostImageInfo, item->byHostImageInfo + 36),
              (Bytes{0, 0, 100, 36, 0, 0, 0, 128, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 36, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The job start's step, then the device I/O reader's read-back.
    IoObject* io = item->pIoObject;
    ASSERT_TRUE(io->IoLockStart());
    ASSERT_TRUE(io->ReserveUnit(2));
    // The pending image is sent only in this mode; without it the next call succeeds and leaves
    // the image where it is.
    item->byHostImageMode = 1;
    ASSERT_TRUE(SendPendingHostImage(item));
    // Sending hands the collected image over, so it is released and cannot go out again with a
    // later job.
    EXPECT_EQ(item->pHostImage, nullptr);
    EXPECT_EQ(item->dwHostImageLength, 0u);
    ASSERT_TRUE(io->ReserveUnit(3));
    Bytes back(4096, 0);
    uint32_t got = 0;
    // More is asked for than the device has. The read returns false with -2022 for the end of the
    // page, yet the 36 bytes that came are valid and counted in got, so a caller must look at the
    // count even on false.
    EXPECT_FALSE(io->ReadImage(nullptr, back.data(), nullptr, uint32_t(back.size()), 0, &got));
    EXPECT_EQ(io->GetStatusWord(), -2022);
    ASSERT_EQ(got, 36u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 36), image);
    ASSERT_TRUE(io->ReleaseUnit(3));
    uint8_t information[36] = {};
    ASSERT_TRUE(io->Read(information, 36, 0x0043));
    // The device answers in another layout than it was sent: the width moves from bytes 8-11 to
    // 4-7, the height from 12-15 to 8-11 and the size from 16-19 to 12-15. The indexes here are
    // the low bytes of these numbers.
    EXPECT_EQ(information[7], 4);    // width
    EXPECT_EQ(information[11], 3);   // height
    EXPECT_EQ(information[15], 36);  // size
    EXPECT_EQ(information[25], 128);  // the type code the information block gave
    ASSERT_TRUE(io->ReleaseUnit(2));
    io->IoLockEnd();
    item->byHostImageMode = 0;
    // The information block must go out before the image data. The inner reservation covers the
    // image read with its sense, and the outer one stays until the information has been read.
    EXPECT_EQ(Steps(), (std::vector<Step>{{0xE6, 0, '-', 0},
                                          {kSend, 0x009A, 'O', 36},
                                          {kSend, 0x0000, 'O', 36},
                                          {0xE6, 0, '-', 0},
                                          {kRead, 0x0000, 'I', 4096},
                                          {0xE3, 0, 'I', 44},  // sense: end of page
                                          {0xE7, 0, '-', 0},
                                          {kRead, 0x0043, 'I', 36},
                                          {0xE7, 0, '-', 0}}));
}

TEST_F(HostImage, NothingSentOutsideHostImageMode)
{
    Open(emu::zod::Zod50Options{});
    uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, data, 4), 0);
    // Having nothing to send in this mode counts as success, so an ordinary job start is not held
    // up by a collected image.
    EXPECT_TRUE(SendPendingHostImage(item));
    EXPECT_EQ(item->dwHostImageLength, 4u) << "kept for a later host-image job";
    // Starting a new collection drops what was gathered before, so two images cannot run together.
    ASSERT_EQ(KSStartSend(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(item->dwHostImageLength, 0u);
    EXPECT_EQ(item->pHostImage, nullptr);
    EXPECT_TRUE(Steps().empty());
}

TEST_F(HostImage, DescriptionsThatAreRefused)
{
    Open(emu::zod::Zod50Options{});
    uint8_t before[36];
    // Taken before the refused calls, to show afterwards that none of them changed the stored
    // block.
    std::memcpy(before, item->byHostImageInfo, 36);
    SENDIMAGEINFORMATION_VER200 info = ColourImage(4, 3);
    info.Version = 100;
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, &info), -2005);
    // The description is built afresh for the next case, so that each refusal has a single cause.
    info = ColourImage(4, 3);
    info.ImageMode = 6;
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, &info), -2005);
    info = ColourImage(0x10000, 0x10000);
    info.BitsPerPixel = 48;
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, &info), -2005) << "image size beyond 32 bits";
    EXPECT_EQ(Bytes(item->byHostImageInfo, item->byHostImageInfo + 36), Bytes(before, before + 36));
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, nullptr), -2005);
    // A handle that names no device gives -2019 from the calls below, while a bad description
    // gives -2005.
    DWORD other = 77;
    info = ColourImage(4, 3);
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &other, &info), -2019);
    EXPECT_EQ(KSStartSend(KS_APPLICATION_ID, &other), -2019);
    EXPECT_EQ(KSStopSend(KS_APPLICATION_ID, &other), -2019);
    EXPECT_EQ(KSStartRead(KS_APPLICATION_ID, &other, nullptr, 0), -2019);
    EXPECT_EQ(KSStopRead(KS_APPLICATION_ID, &other), -2019);
}

TEST_F(HostImage, AppendThatWouldWrapIsRefused)
{
    Open(emu::zod::Zod50Options{});
    uint8_t data[16] = {};
    ASSERT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, data, 16), 0);
    // A length near 2^32 would wrap in 32 bits into a 15-byte buffer.
    EXPECT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, data, 0xFFFFFFFFu), -2005);
    EXPECT_EQ(item->dwHostImageLength, 16u);
    // Null data with a length is refused too. Both refusals leave the 16 bytes already collected
    // as they were.
    EXPECT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, nullptr, 4), -2005);
    EXPECT_EQ(item->dwHostImageLength, 16u);
}

// Only the flags are compared, not the codes the two calls return. The start is given null as its
// third argument, so byNoCallback is set along with the mode, and the stop has to clear both or
// the next job would still count as a host-image job.
TEST_F(HostImage, StartReadSetsTheModeAndStopReadClearsIt)
{
    Open(emu::zod::Zod50Options{});
    KSStartRead(KS_APPLICATION_ID, &handle, nullptr, 0x10000);
    EXPECT_EQ(item->byHostImageMode, 1);
    EXPECT_EQ(item->byNoCallback, 1);
    KSStopRead(KS_APPLICATION_ID, &handle);
    EXPECT_EQ(item->byHostImageMode, 0);
    EXPECT_EQ(item->byNoCallback, 0);
}

}  // namespace
