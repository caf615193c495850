/*
 * Checks the ability record that the driver builds from a scanner's inquiry bytes: its numbers,
 * its capability words and the memory blocks behind its strings. Each test puts a fake scanner on
 * the bus, changes inquiry bytes first if it needs another profile, and gets the record through
 * Open. Some tests then hand the same record back to have it refilled, or put new inquiry data
 * into the scanner object of the open device. The strings live in blocks of pMemManager, which
 * exists only while the driver is initialised, so a record must not be used after
 * KSTerminateDriver.
 */
#include <cstring>

#include "driver_fixture.h"
#include "model/model_family.h"
#include "registry/memory_manager.h"

namespace {

class AbilityTest : public DriverTest {
protected:
    // Starts the driver, opens the device and asks for its ability; a null record pointer makes
    // the driver hand out a new record. Callers pass the scanner they just added, so it is on the
    // bus before the driver starts. The checks are EXPECT because ASSERT needs a function that
    // returns void; callers test the result for null themselves.
    DEVICEABILITY_VER200* Open(std::shared_ptr<FakeScanner> scanner, DWORD* handle)
    {
        (void)scanner;
        EXPECT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, handle), 0);
        void* record = nullptr;
        EXPECT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, handle, &record), 0);
        return static_cast<DEVICEABILITY_VER200*>(record);
    }
};

TEST_F(AbilityTest, FromTheZod50Profile)
{
    DWORD handle = 0;
    DEVICEABILITY_VER200* a = Open(FakeBus::Instance().Add("A"), &handle);
    ASSERT_NE(a, nullptr);
    // The unary plus passes a promoted copy, so EXPECT_EQ binds its reference to a temporary
    // instead of to the record's field, and byte-sized values print as numbers.
    EXPECT_EQ(+a->Version, 200);
    EXPECT_EQ(+a->Size, 242);
    EXPECT_STREQ(a->pVendorName, "Kestova");
    EXPECT_STREQ(a->pModelName, "ZOD50");
    EXPECT_STREQ(a->pFWVersion, "1.00");
    EXPECT_STREQ(a->pPortType, "Unknown");
    EXPECT_STREQ(a->pPortAddress, "Unknown");
    EXPECT_EQ(+a->BaseRes, 300);
    EXPECT_EQ(+a->FlatbedMaxWidth, 2550u);
    EXPECT_EQ(+a->FlatbedMaxLength, 3508u);
    EXPECT_EQ(+a->ADFMaxLength, 4200u);
    EXPECT_EQ(+a->FlatbedMinWidth, 150);
    EXPECT_EQ(+a->ADFMinLength, 300);
    EXPECT_EQ(+a->LongPageLengthIndex, 3);
    EXPECT_EQ(+a->ImageType, 0x011897u);
    EXPECT_EQ(+a->DeviceType, 0xE4u);
    EXPECT_EQ(+a->ScanMethod, 0xF0u);
    EXPECT_EQ(+a->OpticalRes, 600);
    EXPECT_EQ(+a->HalftoneNum, 2);
    EXPECT_EQ(+a->HalftoneIndex[0], 1);
    EXPECT_EQ(+a->HalftoneIndex[1], 2);
    EXPECT_EQ(+a->ErrorDiffusionNum, 1);
    EXPECT_EQ(+a->DiffusionIndex[0], 1);
    EXPECT_EQ(+a->ColorPixelBound, 8);
    EXPECT_EQ(+a->Reserved2[0], 8);
    EXPECT_EQ(+a->Reserved2[1], 8);
    EXPECT_EQ(+a->ButtonFunctionNumber, 1);
    EXPECT_EQ(+a->MinimumRes, 75);
    EXPECT_EQ(+a->FrontADFBackground_R, 0xF0);
    EXPECT_EQ(+a->FlatbedBackground_B, 0xFF);
    EXPECT_EQ(+a->ScannerCapability0, 0x1u);
    EXPECT_EQ(+a->ScannerCapability1, 0x9017FCu);
    EXPECT_EQ(+a->ScannerCapability2, 0x28040004u);
    EXPECT_EQ(+a->ScannerCapability3, 0u);
    EXPECT_EQ(+a->SlaveOpticalRes, 600);
    EXPECT_TRUE(pMemManager->Holds(a->pVendorName));
    // Five characters of "ZOD50" and the terminator: blocks fit their text exactly, which
    // LongerTextGetsANewBlock builds on.
    EXPECT_EQ(pMemManager->BlockSize(a->pModelName), 6u);
}

// Each case sets one inquiry byte and checks one of the four capability words. Some bits are read
// as a pair: in byte 98 the top two bits give 0x4 for 01, 0x8 for 11 and nothing for 10. Others
// form a chain where the first match wins: in byte 91 bit 6 gives 0x8000 whether or not bit 5 is
// set, and bit 5 alone gives 0x10000.
TEST_F(AbilityTest, CapabilityPairsAndChains)
{
    struct Case {
        uint32_t offset;
        uint8_t value;
        // Index of the capability word, 0 to 3, that the byte affects.
        int word;
        uint32_t expected;
    } cases[] = {
        {98, 0x40, 0, 0x4},        {98, 0xC0, 0, 0x8},        {98, 0x80, 0, 0x0},
        {101, 0x08, 0, 0x40000000}, {101, 0x0C, 0, 0x80000000}, {91, 0x60, 1, 0x8000},
        {91, 0x20, 1, 0x10000},    {91, 0x40, 1, 0x8000},     {92, 0x3F, 1, 0x3Fu << 23},
        {102, 0xAE, 2, 0xA00 | 0x800000 | 0x1000000},          {101, 0x02, 2, 0x80000},
    };
    for (const Case& c : cases) {
        FakeBus::Instance().Clear();
        auto scanner = FakeBus::Instance().Add("A");
        // A neutral profile for the bytes under test.
        scanner->inquiry[89] = 0x10;
        // These bytes feed the same words as the cases, so what the stock profile holds there
        // would mix into the expected bits.
        scanner->inquiry[90] = scanner->inquiry[91] = scanner->inquiry[92] = 0;
        scanner->inquiry[88] = scanner->inquiry[120] = 0;
        scanner->inquiry[125] = 0x00;
        // Written last, because cases for bytes 91 and 92 must replace the zeros set above.
        scanner->inquiry[c.offset] = c.value;
        DWORD handle = 0;
        DEVICEABILITY_VER200* a = Open(scanner, &handle);
        ASSERT_NE(a, nullptr);
        const uint32_t words[4] = {a->ScannerCapability0, a->ScannerCapability1, a->ScannerCapability2,
                                   a->ScannerCapability3};
        // Byte 89 bit 4 of the neutral profile always gives 0x100 in word 1.
        const uint32_t neutral = c.word == 1 ? 0x100u : 0u;
        EXPECT_EQ(words[c.word], c.expected | neutral) << "byte " << c.offset << " = 0x" << std::hex << int(c.value);
        EXPECT_EQ(+a->SlaveOpticalRes, 0) << "no extended table without byte 125 bit 7";
        // Ends the driver in every round, so the next Open starts it afresh and reads the new
        // scanner's bytes.
        KSTerminateDriver(KS_APPLICATION_ID);
    }
}

// Offsets in the inquiry data are two bytes, high byte first, and come from the device. 0x00B1 is
// 177, the last byte of the data; 0xFFFF and 0x0400 lie beyond it. Text outside the data must read
// as empty, and a table outside it as absent.
TEST_F(AbilityTest, HostileOffsetsStayInsideTheData)
{
    auto scanner = FakeBus::Instance().Add("A");
    std::vector<uint8_t>& q = scanner->inquiry;
    q[8] = 0xFF;
    q[9] = 0xFF;   // vendor text far outside the data
    q[10] = 0x00;
    q[11] = 0xB1;  // model text at the last byte, no terminator
    // Read twice: as the model text "Z", which ends with the data, and as the halftone count,
    // where 'Z' is 90.
    q[177] = 'Z';
    q[12] = 0x00;
    q[13] = 0x00;  // firmware text at offset 0
    q[66] = 0x00;
    q[67] = 0xB1;  // halftone count byte at the last byte
    q[48] = 0x04;
    q[49] = 0x00;  // long-page table outside
    DWORD handle = 0;
    DEVICEABILITY_VER200* a = Open(scanner, &handle);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->pVendorName, "");
    // Even an empty text gets a block of its own, one byte for the terminator.
    EXPECT_EQ(pMemManager->BlockSize(a->pVendorName), 1u);
    EXPECT_STREQ(a->pModelName, "Z");
    EXPECT_EQ(+a->LongPageLengthIndex, 0);
    EXPECT_EQ(+a->HalftoneNum, 8) << "count 'Z' is cut to 8; the bytes after the data read as 0";
    EXPECT_EQ(+a->HalftoneIndex[0], 0);
}

TEST_F(AbilityTest, HalftoneCountIsCutToEight)
{
    auto scanner = FakeBus::Instance().Add("A");
    // The count byte is at 0x93 and its indexes follow from 0x94; a count of 12 would run past the
    // eight entries the record is filled with.
    scanner->inquiry[0x93] = 12;
    DWORD handle = 0;
    DEVICEABILITY_VER200* a = Open(scanner, &handle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(+a->HalftoneNum, 8);
    EXPECT_EQ(+a->HalftoneIndex[0], scanner->inquiry[0x94]);
}

// Handing an existing record back refills it in place. The same vendor pointer and an unchanged
// Used() show that texts of the same length reuse their blocks, so repeated calls do not use up
// memory.
TEST_F(AbilityTest, RefillKeepsTheBlocks)
{
    DWORD handle = 0;
    DEVICEABILITY_VER200* a = Open(FakeBus::Instance().Add("A"), &handle);
    ASSERT_NE(a, nullptr);
    char* vendor = a->pVendorName;
    const uint32_t used = pMemManager->Used();
    // Spoils a field, so that 300 afterwards proves the record was really written again.
    a->BaseRes = 1;
    void* again = a;
    ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &again), 0);
    EXPECT_EQ(again, a);
    EXPECT_EQ(static_cast<char*>(a->pVendorName), vendor);
    EXPECT_EQ(+a->BaseRes, 300);
    EXPECT_EQ(pMemManager->Used(), used);
    // A record the driver never handed out is refused.
    DEVICEABILITY_VER200 foreign{};
    void* mine = &foreign;
    EXPECT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &mine), -2005);
    // A refused call leaves the caller's pointer as it was.
    EXPECT_EQ(mine, &foreign);
}

// The new model text needs 11 bytes with its terminator and its block has 6, so the driver must
// allocate a new one and free the old. Pointers a caller took from the record before a refill can
// therefore go stale.
TEST_F(AbilityTest, LongerTextGetsANewBlock)
{
    DWORD handle = 0;
    auto scanner = FakeBus::Instance().Add("A");
    DEVICEABILITY_VER200* a = Open(scanner, &handle);
    ASSERT_NE(a, nullptr);
    // The device's model text is now longer than its block.
    char* oldBlock = a->pModelName;
    void* again = a;
    CScannerManagerScannerItem* item = Record(handle);
    // A copy, since the new bytes go straight into the open device's scanner object and not
    // through the fake.
    std::vector<uint8_t> inquiry = scanner->inquiry;
    inquiry[136] = 'Q';
    inquiry[137] = 'Q';
    inquiry[138] = 'Q';
    inquiry[139] = 'Q';
    inquiry[140] = 'Q';
    inquiry[141] = 'Q';  // overwrites the terminator: "QQQQQQ1.00"
    // SetInquiryData is given no length, so it gets a buffer of 1157 bytes with the profile in
    // front and zeros after it.
    std::vector<uint8_t> full(1157, 0);
    std::copy(inquiry.begin(), inquiry.end(), full.begin());
    uint8_t eat[7] = {};
    ASSERT_TRUE(item->pScanner->SetInquiryData(full.data(), eat));
    ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &again), 0);
    EXPECT_STREQ(a->pModelName, "QQQQQQ1.00");
    EXPECT_NE(static_cast<char*>(a->pModelName), oldBlock);
    EXPECT_FALSE(pMemManager->Holds(oldBlock));
}

// The same inquiry bytes give a different record under another model class, so these differences
// come from the model's features and not from the device's data.
TEST_F(AbilityTest, ModelFeaturesAdjustTheRecord)
{
    auto scanner = FakeBus::Instance().Add("A");
    DWORD handle = 0;
    DEVICEABILITY_VER200* zod = Open(scanner, &handle);
    ASSERT_NE(zod, nullptr);
    // Swap in a model with features 28, 65 and 67 over the same inquiry data.
    CScannerManagerScannerItem* item = Record(handle);
    CScanner* original = item->pScanner;
    CKA20 other;
    std::vector<uint8_t> full(1157, 0);
    std::copy(scanner->inquiry.begin(), scanner->inquiry.end(), full.begin());
    uint8_t eat[7] = {};
    ASSERT_TRUE(other.SetInquiryData(full.data(), eat));
    // The record in the driver now points at a local object; only the pointer is exchanged, and
    // the driver's own scanner object is kept in original.
    item->pScanner = &other;
    void* record = nullptr;
    ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &record), 0);
    // Put back before the local object goes out of scope, because TearDown terminates the driver
    // after that and must find its own scanner there.
    item->pScanner = original;
    auto* a = static_cast<DEVICEABILITY_VER200*>(record);
    // Clearing 0x11000 leaves 0x897 of the image types.
    EXPECT_EQ(+a->ImageType, 0x011897u & ~0x11000u);
    EXPECT_EQ(+a->MinimumRes, 75);
    EXPECT_EQ(+a->LineartPixelBound, 8);
    EXPECT_EQ(+a->GrayPixelBound, 1);
    EXPECT_EQ(+a->Gray4bitsPixelBound, 2);
    EXPECT_EQ(+a->Reserved2[0], 1);
}

// The caller may free one of the record's strings itself; terminating the driver must then release
// the rest without freeing that one again. TearDown calls KSTerminateDriver once more, on a driver
// that has already ended.
TEST_F(AbilityTest, ReleasedWithTheDriver)
{
    DWORD handle = 0;
    DEVICEABILITY_VER200* a = Open(FakeBus::Instance().Add("A"), &handle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, a->pPortType), 0);
    EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(pMemManager, nullptr);
    // The leak sanitizer checks that the rest went with the driver.
}

}  // namespace
