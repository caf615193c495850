// Non-volatile memory against the emulated scanner, whose record persists
// between the calls.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>

#include "nvm/nvm_date.h"
#include "registry/memory_manager.h"
#include "usb_fixture.h"

namespace {

// Exercises the non-volatile memory calls through the public API and compares what the caller gets
// with the raw record the emulated scanner keeps. The record is big-endian, while callers see host
// values, so many checks look at both sides. The clock is replaced for each test, because
// initializing the memory writes today's date. It reads a global that a test can still move after
// SetUp, and the expected date is worked out in the process's own time zone.
constexpr time_t kFeb15Midnight = 1767225600 + 45 * 86400;  // 2026-02-15 00:00 UTC

// Midnight UTC is the day before in every zone west of Greenwich, so the
// dates below tell the local date from the UTC one wherever the tests run.
time_t g_now = kFeb15Midnight;

// Reads the global at each call, so a test can change the date without installing the clock again.
time_t FixedClock()
{
    return g_now;
}

// Month, day and year as the record keeps them: big-endian WORDs.
std::vector<uint8_t> DateWords(int month, int day, int year)
{
    // The year 2026 is 0x07EA and becomes the bytes 07 EA.
    return {uint8_t(month >> 8), uint8_t(month), uint8_t(day >> 8), uint8_t(day), uint8_t(year >> 8), uint8_t(year)};
}

// The date the record must carry for `when`: the calendar day in the
// process's local time zone.
std::vector<uint8_t> LocalDateWords(time_t when)
{
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&when, &local);
    // The library counts months from 0 and years from 1900, hence the two corrections.
    return DateWords(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// The process's time zone for one test, then the one it had.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        // The value has to be copied before setenv runs, because that call may invalidate the
        // pointer getenv returned.
        const char* old = std::getenv("TZ");
        // Kept apart from the text, because a variable that was not set must be removed again and
        // not left behind empty.
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
        // localtime_r is not required to look at TZ itself, so the new zone has to be loaded
        // explicitly.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

class Nvm : public ParamsUsb {
protected:
    void SetUp() override
    {
        ParamsUsb::SetUp();
        // A test may have moved the date, and the variable outlives the fixture.
        g_now = kFeb15Midnight;
        SetNvmClock(FixedClock);
    }
    void TearDown() override
    {
        // The clock is a process-wide setting and would otherwise stay in place for whatever test
        // runs next.
        SetNvmClock(nullptr);
        ParamsUsb::TearDown();
    }
    static emu::zod::Zod50Options Version(int v)
    {
        emu::zod::Zod50Options o;
        o.nvmVersion = v;
        o.serial = "NVM-SERIAL";
        return o;
    }
};

TEST_F(Nvm, WholeRecordOfVersion2IsExactly262Bytes)
{
    Open(Version(2));
    // A null pointer asks the library to allocate the block. The caller then owns it and gives it
    // back with KSMemFree.
    void* block = nullptr;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &block, 0), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pMemManager->BlockSize(block), 262u);
    const auto* r = static_cast<const NVMDATA_VER200*>(block);
    EXPECT_EQ(+r->Version, 200);
    EXPECT_STREQ(reinterpret_cast<const char*>(r->SN), "NVM-SERIAL");
    const std::vector<uint8_t> raw = device->nvmRecord();
    // The field is in host order, so the four raw bytes are joined with the highest first.
    EXPECT_EQ(+r->PowerOnTime, (uint32_t(raw[129]) << 24) | (raw[130] << 16) | (raw[131] << 8) | raw[132]);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, block), 0);
}

TEST_F(Nvm, WholeRecordOfVersion1IntoTheCallersBlock)
{
    Open(Version(1));
    NVMDATA_VER100 record;
    std::memset(&record, 0xEE, sizeof(record));
    // A pointer that is not null makes the call fill the caller's own record, and the pointer must
    // come back unchanged.
    void* out = &record;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &out, 0), 0);
    EXPECT_EQ(out, &record);
    EXPECT_EQ(+record.Version, 100);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.SN), "NVM-SERIAL");
}

TEST_F(Nvm, WriteByRecordThenReadAgain)
{
    Open(Version(2));
    NVMDATA_VER200 record;
    void* out = &record;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &out, 0), 0);
    record.FirstScanMonth = 7;
    record.FirstScanDay = 21;
    record.FirstScanYear = 2026;
    record.PickupRollerCount = 0x01020304;
    trace->clear();
    // Tag 0 means the whole record, which travels as a single send of type 0x85.
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 0, 0, &record, 1), 0);
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint16_t>>{{kSend, 0x85}}));
    const std::vector<uint8_t> raw = device->nvmRecord();
    // The month takes bytes 39 and 40. With 7 the high byte is 0, so the second one is checked.
    EXPECT_EQ(raw[39 + 1], 0x07) << "first-scan month, big-endian";
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 137, raw.begin() + 141), (std::vector<uint8_t>{1, 2, 3, 4}));
    NVMDATA_VER200 again;
    out = &again;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &out, 0), 0);
    EXPECT_EQ(+again.FirstScanDay, 21);
    EXPECT_EQ(+again.FirstScanYear, 2026);
    EXPECT_EQ(+again.PickupRollerCount, 0x01020304u);
}

TEST_F(Nvm, WriteByTagThenReadAgain)
{
    Open(Version(2));
    const DWORD one = 1;
    trace->clear();
    // Value type 3 is a DWORD. A write by tag sends only that field, under its own type 0x103, and
    // leaves the rest of the record alone.
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 4, 3, const_cast<DWORD*>(&one), 1), 0);
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint16_t>>{{kSend, 0x103}}));
    const std::vector<uint8_t> raw = device->nvmRecord();
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 5, raw.begin() + 9), (std::vector<uint8_t>{0, 0, 0, 1}));
    const uint16_t date[3] = {3, 9, 2027};
    // Value type 6 carries the month, day and year as three WORDs in one write.
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 3, 6, const_cast<uint16_t*>(date), 1), 0);
    void* block = nullptr;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &block, 3), 0);
    // The date fills 6 of the 12 bytes; the check on back[3] shows that the WORD after it is zero.
    EXPECT_EQ(pMemManager->BlockSize(block), 12u);
    const uint16_t* back = static_cast<const uint16_t*>(block);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[1], 9);
    EXPECT_EQ(back[2], 2027);
    EXPECT_EQ(back[3], 0);
    DWORD count = 0;
    void* out = &count;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &out, 4), 0);
    EXPECT_EQ(count, 1u);
    // A version-2 tag on a version-2 device.
    const DWORD pickup = 77;
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 12, 3, const_cast<DWORD*>(&pickup), 1), 0);
    // The pointer still leads to count, so the value lands there without a new block.
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &out, 12), 0);
    EXPECT_EQ(count, 77u);
}

struct RefusedNvm {
    const char* name;
    int version;
    bool write;
    DWORD tag;
    // Used only by the write rows; a read call takes no value type, so those rows hold 0.
    DWORD valueType;
};

// The version rows pair with the test above: a version-2 device accepts tag 12, while a version-1
// device must refuse tag 11. The type rows use valid tags, so only the width or the type is wrong.
const RefusedNvm kRefusedNvm[] = {
    {"read tag 23", 2, false, 23, 0},
    {"read tag 11 of version 1", 1, false, 11, 0},
    {"write tag 23", 2, true, 23, 3},
    {"write tag 11 of version 1", 1, true, 11, 3},
    {"tag 3 written as one byte", 2, true, 3, 1},
    {"DWORD tag written as a WORD", 2, true, 4, 2},
    {"WORD tag written as a DWORD", 2, true, 6, 3},
    {"unknown value type", 2, true, 8, 7},
    {"24-byte value type fits no tag", 2, true, 1, 5},
};

class RefusedNvmTag : public Nvm, public ::testing::WithParamInterface<RefusedNvm> {};

TEST_P(RefusedNvmTag, NothingSent)
{
    const RefusedNvm& c = GetParam();
    Open(Version(c.version));
    // Holds the largest value type in the table, 24 bytes, with room to spare.
    uint8_t value[32] = {};
    void* out = value;
    const long ret = c.write ? KSWriteNVMData(KS_APPLICATION_ID, &handle, c.tag, c.valueType, value, 1)
                             : KSReadNVMData(KS_APPLICATION_ID, &handle, &out, c.tag);
    EXPECT_EQ(ret, -2005);
    EXPECT_TRUE(trace->entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Tags, RefusedNvmTag, ::testing::ValuesIn(kRefusedNvm),
                         [](const ::testing::TestParamInfo<RefusedNvm>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(Nvm, RecordOfTheOtherVersionIsRefused)
{
    Open(Version(1));
    NVMDATA_VER200 record;
    std::memset(&record, 0, sizeof(record));
    // The record names version 200, but the device was opened as version 1. Its layout would not
    // fit, so it must be refused before any send.
    record.Version = 200;
    EXPECT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 0, 0, &record, 1), -2005);
    EXPECT_TRUE(trace->entries().empty());
}

TEST_F(Nvm, NotOfferedReadsAndWrites)
{
    emu::zod::Zod50Options o = Version(2);
    // Overwrites inquiry byte 89, after which whole-record reads, single-tag reads and writes are
    // all refused.
    o.inquiryPatches = {{89, {0x01}}};
    Open(o);
    void* block = nullptr;
    EXPECT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &block, 0), -2005);
    EXPECT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &block, 4), -2005);
    DWORD v = 0;
    EXPECT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 4, 3, &v, 1), -2005);
    EXPECT_TRUE(trace->entries().empty());
}

TEST_F(Nvm, TestLeavesTheRecordAsItWas)
{
    Open(Version(2));
    const std::vector<uint8_t> before = device->nvmRecord();
    EXPECT_EQ(KSTestNVM(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(device->nvmRecord(), before);
    // The second 0x85 send is the write-back. Comparing the record alone would not show that a
    // test pattern was ever written, so the sequence is checked too.
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint16_t>>{
                              {kRead, 0x69}, {kRead, 0x69}, {kSend, 0x85}, {kRead, 0x69}, {kRead, 0x69}, {kSend, 0x85}}));
}

// The write-back of the saved record is the step that puts the device
// back as it was: when it fails, the call must say so.
TEST_F(Nvm, TestReportsAFailedWriteBack)
{
    emu::zod::Zod50Options o = Version(2);
    o.faults.failSendType = 0x0085;
    o.faults.failSendAt = 2;  // the test write passes, the write-back fails
    Open(o);
    EXPECT_LT(KSTestNVM(KS_APPLICATION_ID, &handle), 0);
}

TEST_F(Nvm, TestReportsAFailedTestWrite)
{
    emu::zod::Zod50Options o = Version(2);
    o.faults.failSendType = 0x0085;
    // The first send is the test write itself. Nothing has changed on the device at that point, so
    // the record must still match.
    o.faults.failSendAt = 1;
    Open(o);
    const std::vector<uint8_t> before = device->nvmRecord();
    EXPECT_LT(KSTestNVM(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(device->nvmRecord(), before);
}

TEST_F(Nvm, InitializeWritesAFactoryRecord)
{
    Open(Version(2));
    const std::vector<uint8_t> before = device->nvmRecord();
    uint8_t init[KS_NVM_INIT_RECORD_SIZE] = {};
    const uint16_t version = 200;
    std::memcpy(init, &version, 2);
    std::memcpy(init + 4, "FACTORY-SN", 10);
    // Two marker values in different places of the caller's record; they must turn up at record
    // bytes 49 and 126.
    init[47] = 5;
    init[54] = 9;
    ASSERT_EQ(KSInitializeNVM(KS_APPLICATION_ID, &handle, init), 0);
    const std::vector<uint8_t> raw = device->nvmRecord();
    EXPECT_EQ(raw[75], 0);
    // Bytes 75 and 76 form one big-endian WORD, so the high byte must be checked as zero as well.
    EXPECT_EQ(raw[76], 15) << "power saving 15 minutes";
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 21, raw.begin() + 33),
              std::vector<uint8_t>(before.begin() + 21, before.begin() + 33)) << "edge adjustments kept";
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 33, raw.begin() + 39), LocalDateWords(kFeb15Midnight))
        << "born today";
    EXPECT_EQ(raw[49], 5);
    // Reading up to a zero byte also shows that nothing follows the 10 characters of the serial
    // number.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[51])), "FACTORY-SN");
    EXPECT_EQ(raw[126], 9);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 5, raw.begin() + 9), std::vector<uint8_t>(4, 0)) << "counters zero";
    EXPECT_EQ(raw[127], 0);
    // 240 fits in the low byte, so the WORD at 127 reads 00 F0.
    EXPECT_EQ(raw[128], 240) << "inquiry byte 89 bit 6: power off 240";
}

TEST_F(Nvm, InitializeResetsTheImprinterBlock)
{
    emu::zod::Zod50Options o = Version(2);
    // Without this option the emulated scanner is the plain one of the test above.
    o.imprinter = true;
    Open(o);
    uint8_t init[KS_NVM_INIT_RECORD_SIZE] = {};
    const uint16_t version = 200;
    std::memcpy(init, &version, 2);
    std::memcpy(init + 4, "IMP-SN", 6);
    ASSERT_EQ(KSInitializeNVM(KS_APPLICATION_ID, &handle, init), 0);
    const std::vector<uint8_t> block = device->storedSend(0x20B);
    // The serial number starts at byte 89 and has 24 bytes, which brings the date to 113; its 6
    // bytes end the block at 119.
    ASSERT_EQ(block.size(), 119u);
    // As a big-endian DWORD these bytes are 112500000.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 25, block.begin() + 29), (std::vector<uint8_t>{0x06, 0xB4, 0x9D, 0x20}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[89])), "IMP-SN");
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 113, block.begin() + 119), LocalDateWords(kFeb15Midnight));
}

// The born date is today's local date, not the UTC one: the same instant
// is a different day east and west of Greenwich.
struct ZoneDay {
    const char* name;
    const char* tz;
    // The instant in UTC seconds; the three fields below are the calendar day it falls on in the
    // row's zone.
    time_t when;
    int month, day, year;
};

// POSIX zone strings count hours west as positive, so "<-12>12" lies 12 hours behind UTC and
// midnight there is noon of the day before. "<+14>-14" lies ahead: noon UTC on the 15th is 02:00
// on the 16th. The New Year row changes day, month and year at once, which catches a date put
// together from mixed sources.
const ZoneDay kZoneDays[] = {
    {"Greenwich", "UTC0", kFeb15Midnight, 2, 15, 2026},
    {"TwelveHoursWest", "<-12>12", kFeb15Midnight, 2, 14, 2026},
    {"FiveHoursWest", "EST5", kFeb15Midnight, 2, 14, 2026},
    {"FourteenHoursEast", "<+14>-14", kFeb15Midnight + 12 * 3600, 2, 16, 2026},
    {"WestAtNewYear", "<-12>12", 1767225600, 12, 31, 2025},
};

// GoogleTest finds this by its name and uses it to describe a failing row. Without it the row
// would be printed as raw bytes.
void PrintTo(const ZoneDay& c, std::ostream* os)
{
    *os << "TZ=" << c.tz << " at " << c.when;
}

class NvmLocalDate : public Nvm, public ::testing::WithParamInterface<ZoneDay> {};

TEST_P(NvmLocalDate, InitializeWritesTheLocalDate)
{
    const ZoneDay& c = GetParam();
    // Must be in force before the date is written, and it lasts to the end of the test, when the
    // old zone returns.
    ScopedTimeZone zone(c.tz);
    // Replaces the instant that SetUp chose; the installed clock picks it up at its next call.
    g_now = c.when;
    Open(Version(2));
    uint8_t init[KS_NVM_INIT_RECORD_SIZE] = {};
    // The all-zero record is enough here, because the date comes from the clock and not from the
    // caller.
    ASSERT_EQ(KSInitializeNVM(KS_APPLICATION_ID, &handle, init), 0);
    const std::vector<uint8_t> raw = device->nvmRecord();
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 33, raw.begin() + 39), DateWords(c.month, c.day, c.year));
}

// The row names hold only letters, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Zones, NvmLocalDate, ::testing::ValuesIn(kZoneDays),
                         [](const ::testing::TestParamInfo<ZoneDay>& info) { return std::string(info.param.name); });

}  // namespace
