/*
 * Opens, queries and shuts down scanners through the driver's C interface, with a simulated bus in
 * place of USB. A typical test adds a scanner to FakeBus, initializes the driver, which enumerates
 * it, and then opens it, which sends the first commands. The simulated scanner keeps its exchanges
 * in seen, and its fields set the inquiry bytes, the point where the link drops or the sense it
 * reports, so return codes can be compared with what went over the wire. The bus, the registry and
 * the installed hooks are global, so tests that loop over cases clear the bus before each one.
 */
#include <cstring>
#include <thread>

#include "driver_fixture.h"
#include "model/scanner.h"
#include "registry/memory_manager.h"
#include "registry/device_hooks.h"
#include "jpeg_wrapper/pictavo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pins the time that goes into the date block, so the first-open test can compare the block byte
// for byte.
time_t FixedClock()
{
    return 1700000000;  // 2023-11-14 22:13:20 UTC
}

// The low word of the application id goes into bytes 1 and 2 of each command, high byte first, and
// the high word takes its place when the low word is zero. So 0x12340000 gives 0x1234, while
// 0xABCD0001 gives 0x0001.
TEST_F(DriverTest, ControlIdFromApplicationId)
{
    struct Case {
        DWORD appId;
        uint16_t ctrl;
    } cases[] = {{0x00004B53, 0x4B53}, {0x12340000, 0x1234}, {0xABCD0001, 0x0001}};
    for (const Case& c : cases) {
        FakeBus::Instance().Clear();
        auto scanner = FakeBus::Instance().Add("A");
        ASSERT_EQ(KSInitializeDriver(c.appId), 0);
        DWORD handle = 0;
        ASSERT_EQ(KSInitializeDevice(c.appId, nullptr, &handle), 0);
        // An open that sent nothing would otherwise pass, because the loop below would have
        // nothing to compare.
        ASSERT_FALSE(scanner->seen.empty());
        for (const FakeExchange& ex : scanner->seen)
            EXPECT_EQ((ex.command[1] << 8) | ex.command[2], c.ctrl);
        EXPECT_EQ(KSTerminateDriver(c.appId), 0);
    }
}

// The order is part of the check: inquiry, date, non-volatile record. Both records are read twice,
// first five header bytes and then the whole.
TEST_F(DriverTest, FirstOpenSequence)
{
    SetFirstOpenClock(FixedClock);
    auto scanner = FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    EXPECT_TRUE(scanner->seen.empty()) << "enumeration sends no command";
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(handle, 1u);
    const std::vector<FakeExchange>& seen = scanner->seen;
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].command[0], 0xE2);
    EXPECT_EQ(seen[0].inSize, 5u);
    EXPECT_EQ(seen[1].command[0], 0xE2);
    EXPECT_EQ(seen[1].inSize, 178u);
    // Byte 10 holds the transfer length: 32 for this date block, 5 for the header read in seen[3].
    EXPECT_EQ(seen[2].command, Bytes({0xAA, 0x4B, 0x53, 0x00, 0xA8, 0, 0, 0, 0, 0, 32, 0}));
    // A four-byte head ends in the block length 32. Six 16-bit fields follow, high byte first and
    // counted as in struct tm: year 123 is 2023 less 1900, and month 10 is November because months
    // start at 0.
    const Bytes date = {0, 0, 1, 32, 0, 123, 0, 10, 0, 14, 0, 22, 0, 13, 0, 20};
    EXPECT_EQ(Bytes(seen[2].dataOut.begin(), seen[2].dataOut.begin() + 16), date);
    EXPECT_EQ(Bytes(seen[2].dataOut.begin() + 16, seen[2].dataOut.end()), Bytes(16, 0));
    EXPECT_EQ(seen[3].command, Bytes({0xA8, 0x4B, 0x53, 0x00, 0x69, 0, 0, 0, 0, 0, 5, 0}));
    EXPECT_EQ(seen[4].inSize, 262u);
    CScannerManagerScannerItem* item = Record(handle);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->byOpened, 1);
    EXPECT_EQ(item->pScanner->GetNVMVersion(), 2);
    EXPECT_EQ(item->wGammaBytesPerHead, 1024);
    EXPECT_EQ(item->byDeviceImageProcess, 0);
}

// Bit 4 of the byte doubles the store: 0x10 and 0x11 give 2048 bytes per head, 0x01 and 0x21 give
// 1024. That is four tables per head, of 512 or 256 bytes, so the eight tables checked below make
// up two heads.
TEST_F(DriverTest, GammaStoreFollowsInquiryByte120)
{
    struct Case {
        uint8_t byte120;
        uint16_t perHead;
        uint32_t table;
    } cases[] = {{0x01, 1024, 256}, {0x10, 2048, 512}, {0x11, 2048, 512}, {0x21, 1024, 256}};
    for (const Case& c : cases) {
        FakeBus::Instance().Clear();
        auto scanner = FakeBus::Instance().Add("A");
        scanner->inquiry[120] = c.byte120;
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        DWORD handle = 0;
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        CScannerManagerScannerItem* item = Record(handle);
        EXPECT_EQ(item->wGammaBytesPerHead, c.perHead);
        // The default content is a ramp that starts again after 256 bytes. The step of 37 stops at
        // byte 259, which must hold 3 in a 512-byte table.
        for (uint32_t t = 0; t < 8; ++t)
            for (uint32_t i = 0; i < c.table; i += 37)
                ASSERT_EQ(item->pGammaTable[t * c.table + i], uint8_t(i % 256)) << "table " << t << " byte " << i;
        KSTerminateDriver(KS_APPLICATION_ID);
    }
}

// Either byte can raise the flag: 1 in byte 98 or 4 in byte 101. A 3 in byte 101 sets both of its
// low bits and still leaves the flag at 0.
TEST_F(DriverTest, DeviceImageProcessingFlag)
{
    struct Case {
        uint8_t b98, b101;
        uint8_t flag;
    } cases[] = {{0, 3, 0}, {0, 4, 1}, {1, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        FakeBus::Instance().Clear();
        auto scanner = FakeBus::Instance().Add("A");
        scanner->inquiry[98] = c.b98;
        scanner->inquiry[101] = c.b101;
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        DWORD handle = 0;
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        EXPECT_EQ(Record(handle)->byDeviceImageProcess, c.flag);
        KSTerminateDriver(KS_APPLICATION_ID);
    }
}

// A null handle pointer and a name that matches no device have different codes. The failed lookup
// must not write to the caller's handle, which is why it starts at 77.
TEST_F(DriverTest, NullHandlePointerAndUnknownTarget)
{
    FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, nullptr), -2005);
    DWORD handle = 77;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, const_cast<char*>("usb:0x3f10:0x0150:B"), &handle), -2019);
    EXPECT_EQ(handle, 77u);
    // The list lock was released: a further open works, from another thread too.
    long ret = -1;
    // The name is in lower case although the device was listed in upper case, so names match
    // regardless of case. The second thread matters because a recursive lock left held would let
    // its own thread back in and hide the leak.
    std::thread other([&] { ret = KSInitializeDevice(KS_APPLICATION_ID, const_cast<char*>("usb:0x3f10:0x0150:a"), &handle); });
    other.join();
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(handle, 1u);
}

// Opening an open device is not a shortcut. With five exchanges in a first open the total comes to
// 2 * 5 + 1 = 11, and the four inquiries are two from each round.
TEST_F(DriverTest, SecondOpenResetsTheDevice)
{
    auto scanner = FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    const size_t firstOpen = scanner->seen.size();
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    // The reset runs the first open again, then sends the level-0 reset block.
    EXPECT_EQ(scanner->Count(0xE2), 4u);
    ASSERT_EQ(scanner->seen.size(), 2 * firstOpen + 1);
    const FakeExchange& reset = scanner->seen.back();
    EXPECT_EQ(reset.command, Bytes({0xAA, 0x4B, 0x53, 0x00, 0xFF, 0, 0, 0, 0, 0, 12, 0}));
    EXPECT_EQ(reset.dataOut, Bytes({0, 0, 1, 12, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A reset that fails is the open's failure: the device is in an unknown state.
    scanner->failAfter = int(scanner->seen.size());
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2023);
}

// A failed first open has to leave byOpened at 0. If it were set, the retry would take the reset
// path of a second open on a device that was never set up.
TEST_F(DriverTest, DisconnectDuringFirstOpen)
{
    auto scanner = FakeBus::Instance().Add("A");
    scanner->failAfter = 1;  // the link drops after the inquiry header
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2023);
    EXPECT_EQ(Record(1)->byOpened, 0);
    // Back again: the next open runs the whole first open.
    scanner->failAfter = -1;
    // Cleared so that the counts below cover the retry alone.
    scanner->seen.clear();
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(scanner->Count(0xE2), 2u);
    EXPECT_EQ(scanner->Count(0xAA, 0xFF), 0u);
}

// The link stays up and the device itself objects, so the code comes from the sense data: -2009,
// not the -2023 of a lost link.
TEST_F(DriverTest, DeviceConditionDuringFirstOpen)
{
    auto scanner = FakeBus::Instance().Add("A");
    scanner->conditionOpcode = 0xAA;  // the date block ends with a check condition
    scanner->conditionSense = SenseBytes(2, 0);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2009);
}

// Byte 2 is the inquiry's version. No exchange fails here, so there is no transport error to pass
// on and the open has to supply the general code -2999.
TEST_F(DriverTest, WrongInquiryVersionIsAFailureNotSuccess)
{
    auto scanner = FakeBus::Instance().Add("A");
    scanner->inquiry[2] = 1;
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2999);
    EXPECT_EQ(Record(1)->byOpened, 0);
}

// Version 3 is refused, 600 bytes is too long for version 2, and 2 bytes is less than the
// five-byte header itself. The shorter version 1 record of 132 bytes is accepted.
TEST_F(DriverTest, NonVolatileHeaderIsChecked)
{
    struct Case {
        uint8_t version;
        uint16_t size;
        long expected;
    } cases[] = {{3, 262, -2999}, {2, 600, -2999}, {2, 2, -2999}, {1, 132, 0}};
    for (const Case& c : cases) {
        FakeBus::Instance().Clear();
        auto scanner = FakeBus::Instance().Add("A");
        scanner->nvmVersion = c.version;
        scanner->nvmSize = c.size;
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        DWORD handle = 0;
        EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), c.expected) << int(c.version) << "/" << c.size;
        KSTerminateDriver(KS_APPLICATION_ID);
    }
}

// No driver is initialized in this test. Terminate and free calls answer 0 and can be repeated,
// while calls that need a device record answer -2019.
TEST_F(DriverTest, TerminateCallsOutsideTheDriver)
{
    DWORD handle = 1;
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
    // The driver never handed out this stack address. Passing it on to the heap would be undefined
    // behaviour, so KSMemFree has to leave it alone.
    int local = 0;
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, &local), 0);
    void* ability = nullptr;
    EXPECT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &ability), -2019);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), -2019);
}

// Once the driver is up, terminating a device looks the handle up: 9 belongs to no device and null
// names none, so both are errors here.
TEST_F(DriverTest, UnknownHandle)
{
    FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 9;
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), -2019);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), -2019);
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, nullptr), -2019);
}

TEST_F(DriverTest, DeviceStatus)
{
    auto scanner = FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(scanner->seen.back().command[11], 1) << "the status poll asks with argument 1";
    scanner->pendingSense = SenseBytes(0, 0x8002);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), -2014);
    Record(handle)->dwJobActive = 1;
    // With dwJobActive set the answer comes from the record alone. The unchanged exchange count
    // shows that no poll gets in between a job's commands.
    const size_t before = scanner->seen.size();
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), -2001);
    EXPECT_EQ(scanner->seen.size(), before);
    Record(handle)->dwJobActive = 0;
}

// A second initialize must keep the memory registry, because the list from the first round is
// still in the caller's hands and must stay readable and freeable.
TEST_F(DriverTest, RepeatedInitializeEnumeratesAgainAndKeepsRecords)
{
    FakeBus::Instance().Add("A");
    FakeBus::Instance().Add("B");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DEVLIST* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    ASSERT_EQ(count, 2u);
    CLLDMemoryManager* registry = pMemManager;
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(pMemManager, registry) << "records handed out stay valid";
    EXPECT_TRUE(pMemManager->Holds(list));
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, const_cast<char*>("usb:0x3F10:0x0150:B"), &handle), 0);
    EXPECT_EQ(handle, 2u);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, list), 0);
    EXPECT_FALSE(pMemManager->Holds(list));
}

TEST_F(DriverTest, DeviceListThroughTheInterface)
{
    FakeBus::Instance().Add("A");
    DEVLIST* list = nullptr;
    // Starts at 5 so that the 0 below proves the failing call clears it.
    DWORD count = 5;
    EXPECT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), -2005) << "no registry for a new list";
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list->pFirst->DeviceName, "usb:0x3F10:0x0150:A");
    EXPECT_STREQ(list->pFirst->VendorName, "Kestova");
    // Blocks can be given back one by one; the rest goes with the driver.
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, list->pFirst->VendorName), 0);
    // The pointer was passed by value, so the field still holds the released address. The registry
    // no longer knows it, and the call answers 0 as for a foreign address.
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, list->pFirst->VendorName), 0);
}

// Handles follow the order of enumeration, not of opening: B is opened first and still gets 2. The
// differing byte 120 shows that each record is filled from its own device's inquiry.
TEST_F(DriverTest, TwoDevicesAreOpenedIndependently)
{
    auto a = FakeBus::Instance().Add("A");
    auto b = FakeBus::Instance().Add("B");
    b->inquiry[120] = 0x10;
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD ha = 0, hb = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, const_cast<char*>("usb:0x3F10:0x0150:B"), &hb), 0);
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, const_cast<char*>("usb:0x3F10:0x0150:A"), &ha), 0);
    EXPECT_EQ(ha, 1u);
    EXPECT_EQ(hb, 2u);
    EXPECT_EQ(Record(ha)->wGammaBytesPerHead, 1024);
    EXPECT_EQ(Record(hb)->wGammaBytesPerHead, 2048);
    EXPECT_EQ(a->Count(0xE2), 2u);
    EXPECT_EQ(b->Count(0xE2), 2u);
}

}  // namespace

namespace {

// What the driver looked like at the moment a job was stopped. The flags must be taken inside the
// call, because terminate goes on to shut down the codec and the registry.
struct StopLog {
    int calls = 0;
    bool codecRunning = false;
    bool registryAlive = false;
    uint32_t handle = 0;
};
StopLog g_stopLog;

// Installed as the driver's stop function, it notes the state in g_stopLog. The handle must belong
// to an enumerated device, since its record is used directly.
long RecordingStopJob(uint32_t, uint32_t* handle)
{
    ++g_stopLog.calls;
    g_stopLog.codecRunning = pPictavo != nullptr;
    g_stopLog.registryAlive = pMemManager != nullptr;
    g_stopLog.handle = *handle;
    // The job engine clears the page counter when the job is over.
    FindDeviceRecord(handle)->dwPageCounter = 0;
    return 0;
}

// The recorder is removed after the base teardown, so it is still installed while the base class
// shuts down. Each test starts with an empty log.
class JobStopTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        g_stopLog = StopLog{};
        SetStopJobFunction(RecordingStopJob);
    }
    void TearDown() override
    {
        DriverTest::TearDown();
        SetStopJobFunction(nullptr);
    }
};

// A non-zero dwPageCounter marks a job as running. The counter of device 1 is untouched, so one
// stop is expected, for handle 2. No device is opened, because enumeration alone creates the
// records.
TEST_F(JobStopTest, TerminateStopsRunningJobsFirst)
{
    FakeBus::Instance().Add("A");
    FakeBus::Instance().Add("B");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    Record(2)->dwPageCounter = 3;  // a job on the second device has started a page
    EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(g_stopLog.calls, 1);
    EXPECT_EQ(g_stopLog.handle, 2u);
    EXPECT_TRUE(g_stopLog.codecRunning) << "jobs stop while the JPEG library still runs";
    EXPECT_TRUE(g_stopLog.registryAlive);
}

// Initializing again renews the device records, so a job that still runs on an old one has to be
// stopped first, as in terminate.
TEST_F(JobStopTest, RepeatedInitializeStopsRunningJobs)
{
    FakeBus::Instance().Add("A");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    Record(1)->dwPageCounter = 1;
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(g_stopLog.calls, 1);
    EXPECT_EQ(Record(1)->dwPageCounter, 0u) << "a fresh record after the enumeration";
}

// Fails without leaving an error code, which is the case the next test needs.
bool FailingProbe(CScannerManagerScannerItem*)
{
    return false;
}

void NoRelease(CScannerManagerScannerItem*)
{
}

// The inquiry bit makes the open call the probe. LastError is still 0 then, and returning it would
// look like success, so the open answers -2999.
TEST_F(DriverTest, FailureWithoutACodeIsNotSuccess)
{
    auto scanner = FakeBus::Instance().Add("A");
    scanner->inquiry[97] |= 0x04;  // imprinter announced
    SetImprinterFunctions(FailingProbe, NoRelease);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2999);
    // An earlier code is what the caller then sees, as the result rule says.
    Record(1)->LastStatus.LastError = -2013;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2013);
    // The hooks are global and would otherwise fail the open of any later test whose scanner
    // announces an imprinter.
    SetImprinterFunctions(nullptr, nullptr);
}

}  // namespace
