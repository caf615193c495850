// The imprinter through the KS calls against the emulated ZOD50 with an
// imprinter, over USB: probed at the first open, configured, and driven
// through a job's start and stop. Runs in the time zone JST-9.
#include <cstring>
#include <vector>

#include "imprinter/imprinter.h"
#include "imprinter/imprinter_clock.h"
#include "imprinter/imprinter_job.h"
#include "imprinter/imprinter_lifetime.h"
#include "ksapi_peripherals.h"
#include "model/scanner.h"
#include "periph_sim_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The two opcodes are byte 0 of a traced command block; the data type beside them in a Step comes
// from bytes 3 and 4.
constexpr uint8_t kRead = 0xA8;
constexpr uint8_t kSend = 0xAA;

// 2025-12-19 15:04:05 UTC, which is 2025-12-20 00:04:05 in JST.
time_t FixedClock()
{
    return 1766156645;
}
// Seven header bytes come first, with the block's whole length, 14, in byte 6. Then follow the
// year with its high byte first (0x07E9 is 2025), the month counted from 1, the day, hour, minute
// and second. The day is 20 and not 19 because the block carries local time, so the test depends
// on the time zone it runs in.
const Bytes kDateTime = {0, 0, 1, 0, 0, 0, 14, 0x07, 0xE9, 12, 20, 0, 4, 5};

// Opens a device that has an imprinter, with a fixed clock so that the date block can be compared
// byte by byte. A test calls Set, checks with SentTypes which blocks went out and in what order,
// and then takes their bytes from the emulated device with storedSend.
class Imprinter : public PeriphSim {
protected:
    void SetUp() override
    {
        PeriphSim::SetUp();
        // The functions and the clock are set before Open, because the imprinter is probed during
        // the first open.
        RegisterImprinterFunctions();
        SetImprinterClock(FixedClock);
        emu::zod::Zod50Options o;
        o.imprinter = true;
        Open(o);
    }
    void TearDown() override
    {
        // The clock is not tied to a device handle, so it is put back here rather than left to the
        // next test.
        SetImprinterClock(nullptr);
        PeriphSim::TearDown();
    }

    // The blocks the call sent, in order, by data type.
    std::vector<uint16_t> SentTypes() const
    {
        std::vector<uint16_t> types;
        // A step that is not a send becomes 0xFFFF instead of being dropped, so an unexpected read
        // or unit command makes the comparison fail.
        for (const Step& s : Steps())
            types.push_back(s.opcode == kSend ? s.type : uint16_t(0xFFFF));
        return types;
    }

    // Stores a request for a feeder scan with the given extension bits. It has to run before the
    // call under test, which looks at the stored request.
    void SetFeederRequest(DWORD extParam0)
    {
        SCANPARAMETER_UNION p;
        std::memset(&p, 0, sizeof(p));
        p.Version = 200;
        p.Size = 116;
        p.ScanMethod = 1;
        p.ExtParam0 = extParam0;
        item->pScanner->SetAPScanParameter(&p);
        // The job calls go by this copy of the scan method: FlatbedJobsLeaveItAlone changes only
        // this field to 0 and then sees no exchange.
        item->pScanner->DeviceParameters().ScanMethod = 1;
    }

    // Clears the trace first, so that Steps and SentTypes afterwards show this call alone. Null
    // stands for a text, image or page list that is not given, and the call's code is returned
    // unchecked because several tests expect a refusal.
    long Set(ImprinterParameter& p, const uint8_t* counter, const uint8_t* image, const uint8_t* date,
             const uint8_t* pages)
    {
        trace->clear();
        return KSSetImprinterParameter(KS_APPLICATION_ID, &handle, &p, const_cast<BYTE*>(counter),
                                       const_cast<BYTE*>(image), const_cast<BYTE*>(date), const_cast<BYTE*>(pages));
    }
};

// Settings with only the counter switched on. The start value has four different bytes, so a wrong
// byte order would show: it must reach the device as 1, 2, 3, 4.
ImprinterParameter Counter()
{
    ImprinterParameter p = {};
    p.EnableCounter = 1;
    p.CounterLength = 6;
    p.DigitNumberDirection = 1;
    p.CounterItemCode[0] = 0x21;
    // One item of two characters at two bytes each needs 4 text bytes, which makes the counter
    // block 29 + 4 = 33 bytes long.
    p.CounterItemLength[0] = 2;
    p.dwCounterStartValue = 0x01020304;
    p.dwCounterYPosition = 0x150;
    p.dwPrintImageYPosition = 0x999;  // image off: not sent
    p.dwDateTimeYPosition = 0x888;    // date off: not sent
    p.CounterControl = 0x5A;
    return p;
}

TEST_F(Imprinter, ProbedAtTheFirstOpen)
{
    ASSERT_NE(item->pImprinter, nullptr);
    EXPECT_EQ(item->pImprinter->byPresent, 1);
    EXPECT_EQ(item->pImprinter->byHeadPresent, 1);
    std::vector<uint16_t> imprinterReads;
    // Open has already emptied the live trace, so the probe is looked up in the copy taken before
    // that. The mask keeps the reads whose type has 0x02 as its high byte.
    for (const emu::TraceEntry& e : openTrace)
        if (e.block[0] == kRead && (DataType(e) & 0xFF00) == 0x0200) {
            imprinterReads.push_back(DataType(e));
            EXPECT_EQ(e.dataLength, 71u);
        }
    // The status is read twice before the information block, so the order and the repetition are
    // both part of the check.
    EXPECT_EQ(imprinterReads, (std::vector<uint16_t>{0x0200, 0x0200, 0x0201}));
    uint32_t characters = 0;
    // Offset 11 is not aligned for a 32-bit number, hence the copy. The same 40 appears as
    // InformationValues[1] in the ability record.
    std::memcpy(&characters, item->pImprinter->Information.byData + 11, 4);
    EXPECT_EQ(characters, 40u) << "information numbers in host order";
}

// The call reads only the information block again. The status bytes in the record therefore come
// from what the imprinter already holds, as no new 0x0200 read shows up in the trace.
TEST_F(Imprinter, AbilityRecord)
{
    void* record = nullptr;
    ASSERT_EQ(KSGetImprinterAbility(KS_APPLICATION_ID, &handle, &record), 0);
    ASSERT_NE(record, nullptr);
    const auto* a = static_cast<const ImprinterAbility*>(record);
    EXPECT_EQ(a->Version, 200);
    EXPECT_EQ(a->Size, 121);
    EXPECT_EQ(Bytes(a->StatusBytes14To17, a->StatusBytes14To17 + 4), (Bytes{1, 0, 0, 0}));
    // The plus turns the member into a plain value. The macro takes its arguments by reference,
    // which must not be bound to a member of a packed record.
    EXPECT_EQ(+a->InformationValues[0], 112u);
    EXPECT_EQ(+a->InformationValues[1], 40u);
    EXPECT_EQ(+a->InformationValues[2], 1u);
    EXPECT_EQ(+a->InformationValues[3], 0u);
    EXPECT_EQ(Bytes(a->Reserved3, a->Reserved3 + 60), Bytes(60, 0));
    EXPECT_EQ(Steps(), (std::vector<Step>{{kRead, 0x0201, 'I', 71}}));
    // The call made the record because it was given a null pointer; the caller owns it and gives
    // it back with KSMemFree.
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, record), 0);
}

TEST_F(Imprinter, CounterOnly)
{
    ImprinterParameter p = Counter();
    const uint8_t text[4] = {'A', 0, 'B', 0};
    ASSERT_EQ(Set(p, text, nullptr, nullptr, nullptr), 0);
    // The time goes first, then the control block that says what is printed, then the contents,
    // and the positions last.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0207, 0x0203, 0x0205, 0x0202}));
    EXPECT_EQ(device->storedSend(0x0207), kDateTime);
    // Byte 7 is the control byte, 0x06 for the counter. Byte 6 stays 1 here and is not the block's
    // length of 8, unlike in the longer blocks.
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 1, 0x06}));
    Bytes counter(33, 0);
    // After the header and the length 33 come the direction, a zero and the first item's code and
    // length. The other nine item pairs fill the bytes up to 28 with zeros, so the text starts at
    // byte 29.
    const uint8_t head[11] = {0, 0, 1, 0, 0, 0, 33, 1, 0, 0x21, 2};
    std::memcpy(counter.data(), head, sizeof(head));
    std::memcpy(&counter[29], text, 4);
    EXPECT_EQ(device->storedSend(0x0205), counter);
    Bytes parameters(39, 0);
    // Four-byte numbers with the high byte first follow the header: start value at 7, counter
    // length at 11, counter position at 15, image position at 19 and date position at 23.
    // CounterControl is byte 27. The positions 0x999 and 0x888 must come out as zeros because
    // their contents are off.
    const uint8_t values[28] = {0, 0, 1, 0, 0, 0, 39, 1, 2, 3, 4, 0, 0, 0, 6, 0, 0, 1, 0x50, 0, 0, 0, 0, 0, 0, 0, 0,
                                0x5A};
    std::memcpy(parameters.data(), values, sizeof(values));
    EXPECT_EQ(device->storedSend(0x0202), parameters);
    EXPECT_EQ(item->pImprinter->byPrintingConfigured, 1);
}

TEST_F(Imprinter, ImageOnly)
{
    ImprinterParameter p = {};
    p.EnablePrintImage = 1;
    p.dwPrintImageSize = 5;
    p.dwPrintImageYPosition = 0x0A0B;
    const uint8_t image[5] = {9, 8, 7, 6, 5};
    ASSERT_EQ(Set(p, nullptr, image, nullptr, nullptr), 0);
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0207, 0x0203, 0x0206, 0x0202}));
    EXPECT_EQ(device->storedSend(0x0203)[7], 0x01);
    // The length byte is 7 header bytes plus 5 image bytes, 12.
    EXPECT_EQ(device->storedSend(0x0206), (Bytes{0, 0, 1, 0, 0, 0, 12, 9, 8, 7, 6, 5}));
    Bytes parameters = device->storedSend(0x0202);
    ASSERT_EQ(parameters.size(), 39u);
    // Only the image position is set, in bytes 19 to 22, so 0x0A and 0x0B stand at 21 and 22.
    EXPECT_EQ(Bytes(parameters.begin() + 7, parameters.begin() + 28),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0, 0, 0, 0, 0}));
}

// Printing a date also sends the counter block, ahead of the date block, even though the counter
// is off.
TEST_F(Imprinter, DateOnlyWithoutACounterText)
{
    ImprinterParameter p = Counter();
    // The other counter fields keep their values on purpose: the parameter block below must still
    // carry zeros for the start value, length, position and CounterControl.
    p.EnableCounter = 0;
    p.DateTimeType = 3;
    p.DateTimeSeparateSymbolDirection = 2;
    p.DateTimeItemCode[0] = 0x31;
    p.DateTimeItemLength[0] = 1;
    p.dwDateTimeYPosition = 0x0C0D;
    const uint8_t date[2] = {'9', 0};
    ASSERT_EQ(Set(p, nullptr, nullptr, date, nullptr), 0);
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0207, 0x0203, 0x0205, 0x0204, 0x0202}));
    // The upper four bits hold the slot and 0x08 is the date bit, so layout 3 gives slot 2: 0x20 +
    // 0x08 = 0x28.
    EXPECT_EQ(device->storedSend(0x0203)[7], 0x28);
    // The counter block is built from the counter fields; its text is blank.
    Bytes counter = device->storedSend(0x0205);
    ASSERT_EQ(counter.size(), 33u);
    EXPECT_EQ(Bytes(counter.begin() + 29, counter.end()), Bytes(4, 0));
    // The date block has six item pairs in bytes 9 to 20 and its text from byte 21. One character
    // of two bytes makes 21 + 2 = 23.
    Bytes dateBlock(23, 0);
    const uint8_t head[11] = {0, 0, 1, 0, 0, 0, 23, 2, 0, 0x31, 1};
    std::memcpy(dateBlock.data(), head, sizeof(head));
    dateBlock[21] = '9';
    EXPECT_EQ(device->storedSend(0x0204), dateBlock);
    Bytes parameters = device->storedSend(0x0202);
    ASSERT_EQ(parameters.size(), 39u);
    EXPECT_EQ(Bytes(parameters.begin() + 7, parameters.begin() + 28),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x0D, 0}));
}

TEST_F(Imprinter, PerPageSettings)
{
    ImprinterParameter p = {};
    p.EnablePrintImage = 1;
    p.DateTimeType = 4;
    p.EnableMultiPagesSetting = 1;
    p.dwMultiPagesSettingSize = 2;
    // The first page asks for slot 3 (0x30), the date (0x08) and the image (0x01), the second for
    // the image alone. Layout 4 has slot 3, so the list is accepted.
    const uint8_t pages[2] = {0x39, 0x01};
    const uint8_t date[2] = {'1', 0};
    p.DateTimeItemLength[0] = 1;
    ASSERT_EQ(Set(p, nullptr, nullptr, date, pages), 0);
    // The image block is sent although its size is 0, and the counter block goes along with the
    // date.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0207, 0x0203, 0x0205, 0x0206, 0x0204, 0x0202}));
    // The page bytes take the place of the single control byte, and byte 6 now holds the whole
    // length, 7 + 2 = 9.
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 9, 0x39, 0x01}));

    // Slot 3 is not a slot of layout 3: refused, and printing switched off.
    p.DateTimeType = 3;
    EXPECT_EQ(Set(p, nullptr, nullptr, date, pages), -2005);
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0203}));
    // A refused call still sends one control block of zero, so the device does not go on with the
    // earlier settings.
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(item->pImprinter->byPrintingOn, 0);
    EXPECT_TRUE(item->pImprinter->MultiPageBlock.empty());
}

TEST_F(Imprinter, SizesThatWouldWrapAreRefused)
{
    ImprinterParameter p = {};
    p.EnablePrintImage = 1;
    p.dwPrintImageSize = 0xFFFFFFFCu;  // + 7 wraps to 3 in 32 bits
    const uint8_t image[4] = {};
    EXPECT_EQ(Set(p, nullptr, image, nullptr, nullptr), -2005);
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0203}));
    p = {};
    p.EnableMultiPagesSetting = 1;
    // Here the header's 7 bytes would wrap the sum to 6, less than the header itself.
    p.dwMultiPagesSettingSize = 0xFFFFFFFFu;
    EXPECT_EQ(Set(p, nullptr, nullptr, nullptr, image), -2005);
    p = {};
    p.EnablePrintImage = 1;
    p.dwPrintImageSize = 4;
    EXPECT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), -2005) << "image size without image data";
    p = {};
    p.DateTimeType = 7;
    EXPECT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), -2005) << "no such date layout";
}

// With nothing enabled the call succeeds but sends neither the time nor the positions, and it
// leaves the imprinter unconfigured, so a later job start does not enable the head.
TEST_F(Imprinter, PrintingOffSendsOnlyTheControlBlock)
{
    ImprinterParameter p = {};
    ASSERT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x0203}));
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(item->pImprinter->byPrintingConfigured, 0);
}

// With the keep-head request stored, Set goes on after the four usual blocks: a head block, the
// check block and a head block again. The device keeps the last block of a type, so the final
// comparison sees the second head block, which disables the head.
TEST_F(Imprinter, KeptHeadIsCheckedAtOnce)
{
    SetFeederRequest(KS_EXT0_IMPRINTER_KEEP_HEAD);
    ImprinterParameter p = Counter();
    ASSERT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(SentTypes(),
              (std::vector<uint16_t>{0x0207, 0x0203, 0x0205, 0x0202, 0x020C, 0x00B2, 0x020C}));
    EXPECT_EQ(device->storedSend(0x00B2), (Bytes{0, 0, 1, 0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(device->storedSend(0x020C), (Bytes{0, 0, 1, 0, 0, 0, 8, 0})) << "disabled last";
}

// Follows the motor (0x020D) and the head (0x020C) through two jobs. What the start sends depends
// on byPrintingConfigured and byMotorRunning, which the calls before it leave behind, so the order
// of the steps matters.
TEST_F(Imprinter, JobStartAndStop)
{
    SetFeederRequest(0);
    ImprinterParameter p = Counter();
    ASSERT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), 0);

    trace->clear();
    ASSERT_TRUE(StartImprinterForJob(item));
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x020D, 0x020C}));
    EXPECT_EQ(device->storedSend(0x020D), (Bytes{0, 0, 1, 0, 0, 0, 8, 1})) << "prefire: printing configured";
    EXPECT_EQ(device->storedSend(0x020C), (Bytes{0, 0, 1, 0, 0, 0, 8, 1}));
    trace->clear();
    ASSERT_TRUE(StartImprinterForJob(item));
    // The head is enabled again on a repeated start; only the motor block is left out.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x020C})) << "a running motor is not started again";

    trace->clear();
    ASSERT_EQ(StopImprinterForJob(item), 0);
    // The stop goes the other way round: head off, motor off, then a control block of zero. That
    // clears the configuration, so a next job has to call Set again in order to print.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x020C, 0x020D, 0x0203}));
    EXPECT_EQ(device->storedSend(0x020C), (Bytes{0, 0, 1, 0, 0, 0, 8, 0}));
    EXPECT_EQ(device->storedSend(0x020D), (Bytes{0, 0, 1, 0, 0, 0, 8, 2}));
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(item->pImprinter->byPrintingConfigured, 0);
    EXPECT_EQ(item->pImprinter->byMotorRunning, 0);

    // Unused in the next job: the motor starts without prefire and stops.
    trace->clear();
    ASSERT_TRUE(StartImprinterForJob(item));
    ASSERT_EQ(StopImprinterForJob(item), 0);
    // Without a configuration no head block is sent at either end. Only the motor's start and stop
    // and the cleared control byte are left.
    EXPECT_EQ(SentTypes(), (std::vector<uint16_t>{0x020D, 0x020D, 0x0203}));
    EXPECT_EQ(device->storedSend(0x020D), (Bytes{0, 0, 1, 0, 0, 0, 8, 2}));
}

TEST_F(Imprinter, FlatbedJobsLeaveItAlone)
{
    SetFeederRequest(0);
    item->pScanner->DeviceParameters().ScanMethod = 0;
    trace->clear();
    ASSERT_TRUE(StartImprinterForJob(item));
    EXPECT_TRUE(Steps().empty());
}

TEST_F(Imprinter, FailuresSwitchItOffAndReportTheCode)
{
    ImprinterParameter p = Counter();
    Unplug();
    // The transport's code reaches the caller instead of the -2005 used for refused settings, and
    // the blocks built for the failed call are dropped.
    EXPECT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), -2023);
    EXPECT_EQ(item->pImprinter->byPrintingOn, 0);
    EXPECT_TRUE(item->pImprinter->CounterBlock.empty());
    void* record = nullptr;
    EXPECT_EQ(KSGetImprinterAbility(KS_APPLICATION_ID, &handle, &record), -2023);
    EXPECT_EQ(record, nullptr) << "a record of a failed call is given back";
}

TEST_F(Imprinter, TerminateReleasesIt)
{
    ASSERT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(item->pImprinter, nullptr);
    ImprinterParameter p = {};
    EXPECT_EQ(Set(p, nullptr, nullptr, nullptr, nullptr), -2019);
    void* record = nullptr;
    EXPECT_EQ(KSGetImprinterAbility(KS_APPLICATION_ID, &handle, &record), -2019);
    // The device is already terminated; a zero handle keeps TearDown from terminating it a second
    // time.
    handle = 0;
}

using NoImprinter = PeriphSim;

TEST_F(NoImprinter, CallsOnADeviceWithoutOne)
{
    RegisterImprinterFunctions();
    Open(emu::zod::Zod50Options{});
    EXPECT_EQ(item->pImprinter, nullptr);
    ImprinterParameter p = {};
    EXPECT_EQ(KSSetImprinterParameter(KS_APPLICATION_ID, &handle, &p, nullptr, nullptr, nullptr, nullptr), -2019);
    // Starting and stopping count as successes without an imprinter, so the job code can call both
    // for a device that has none, while the settings call reports -2019.
    EXPECT_TRUE(StartImprinterForJob(item));
    EXPECT_EQ(StopImprinterForJob(item), 0);
    EXPECT_TRUE(Steps().empty());
}

}  // namespace
