// General operation and raw data against the emulated scanner.
#include <cstring>

#include "usb_fixture.h"

namespace {

// Drives general operations and raw-data calls through the public API against an emulated scanner.
// Most tests check the return code, the bytes the caller or the device ends up with, and the
// commands in the trace. An empty trace proves that a call was answered from stored data or
// refused before anything was sent. Several tests expect this directly after Open, and others
// clear the trace between steps so that Commands() lists only the latest calls.
typedef std::vector<std::pair<uint8_t, uint16_t>> Commands_t;

// Copies the bytes because the pointer may be unaligned. The result is in host byte order, which
// is what the API hands to callers.
uint16_t Word(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

TEST_F(ParamsUsb, OverscanLimitsFromTheInquiry)
{
    Open();
    // The profile: head and tail mode 1, 30 units at base 300, optical 600;
    // only vertical overscan is offered.
    const uint16_t expected[9] = {0, 60, 60, 60, 60, 0, 0, 0, 0};
    // 30 units at base 300 are a tenth of an inch, which is 60 pixels at the optical 600. Entry 0
    // of the table is unused so that the tag can index it directly.
    for (DWORD tag = 1; tag <= 8; ++tag) {
        // The fill value is neither 0 nor 60, so even an expected 0 proves that the call wrote the
        // word.
        uint16_t value = 0xEEEE;
        EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, tag, 7, 1, &value), 0);
        EXPECT_EQ(value, expected[tag]) << "tag " << tag;
    }
    EXPECT_TRUE(trace->entries().empty()) << "stored values need no device exchange";
}

TEST_F(ParamsUsb, LongPageTableTakesWhatFits)
{
    Open();
    // One entry more than is asked for, to catch a write past the 12 bytes.
    LONGPAGELENGTHINDEX entries[3];
    std::memset(entries, 0xEE, sizeof(entries));
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 28, 6, 12, entries), 0);
    // The unary plus makes a temporary copy. An entry takes 6 bytes, and the assertion would
    // otherwise bind a reference to a field of a packed struct.
    EXPECT_EQ(+entries[0].Description, 1);
    EXPECT_EQ(+entries[0].ResDivideTen, 0x14);
    EXPECT_EQ(+entries[0].Length, 0x5C30u);
    EXPECT_EQ(+entries[1].Length, 0x7530u);
    EXPECT_EQ(+entries[2].Description, 0xEE) << "12 bytes asked: two entries";
}

TEST_F(ParamsUsb, ReadsOfNothing)
{
    Open();
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // A tag with no value behind it still succeeds and clears the 8 bytes, so the caller never
    // sees stale data.
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 40, 2, 8, buffer), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(8, 0));
    std::memset(buffer, 0xEE, sizeof(buffer));
    // Here the call succeeds too, but the length comes out as 0 and the buffer stays as it was.
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 1, 1, 8, buffer), 0);
    EXPECT_EQ(buffer[0], 0xEE) << "data type 1 has no length";
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 22, 7, 1, buffer), 0);
    EXPECT_EQ(Word(buffer), 0) << "tag 22 is not offered: 0";
    EXPECT_TRUE(trace->entries().empty());
}

// Reads and writes that the device cannot serve, or whose value has the
// wrong width: -2005 and nothing exchanged.
struct RefusedCase {
    const char* name;
    // With every gate open, the size is the only reason left for refusing the row. With it false,
    // the device keeps the default options.
    bool allGates;
    BYTE operation;
    DWORD tag;
    DWORD dataType;
    DWORD count;
};

// Sizes sit just outside what is accepted where a passing test exists: 15 bytes against 16 for tag
// 16395, and 259 against 260 for tag 16397.
const RefusedCase kRefused[] = {
    {"log size not offered", false, KS_GENERAL_READ, 29, 8, 1},
    {"log data not offered", false, KS_GENERAL_READ, 30, 2, 20},
    {"sensor words not offered", false, KS_GENERAL_READ, 31, 2, 28},
    {"imprinter word not offered", false, KS_GENERAL_READ, 32, 7, 1},
    {"imprinter count not offered", false, KS_GENERAL_READ, 34, 8, 1},
    {"extended value not offered", false, KS_GENERAL_READ, 35, 8, 1},
    {"log data under 9 bytes would wrap", true, KS_GENERAL_READ, 30, 2, 5},
    {"log data above 128 bytes", true, KS_GENERAL_READ, 30, 2, 129},
    {"setting block not offered", false, KS_GENERAL_WRITE, 16395, 2, 16},
    {"setting block of 15 bytes", true, KS_GENERAL_WRITE, 16395, 2, 15},
    {"setting word of 1 byte", true, KS_GENERAL_WRITE, 16396, 2, 1},
    {"setting record of 259 bytes", true, KS_GENERAL_WRITE, 16397, 2, 259},
    {"entry list shorter than its count", true, KS_GENERAL_WRITE, 16398, 2, 9},
    {"panel text of 8 bytes", true, KS_GENERAL_WRITE, 16399, 2, 8},
    {"panel byte of 2 bytes", true, KS_GENERAL_WRITE, 16400, 2, 2},
    {"log block of 1 byte", true, KS_GENERAL_WRITE, 16401, 2, 1},
    {"short block longer than its length byte", true, KS_GENERAL_WRITE, 16402, 2, 252},
    {"sensor word of 1 byte", true, KS_GENERAL_WRITE, 16403, 2, 1},
    {"reset of 4 bytes", false, KS_GENERAL_WRITE, 16404, 2, 4},
    {"imprinter word not offered", false, KS_GENERAL_WRITE, 16405, 2, 2},
    {"extended value not offered", false, KS_GENERAL_WRITE, 16406, 2, 4},
    {"large setting block of 506 bytes", true, KS_GENERAL_WRITE, 16407, 2, 506},
};

class RefusedTag : public ParamsUsb, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTag, GivesParameterError)
{
    const RefusedCase& c = GetParam();
    Open(c.allGates ? AllGatesOpen() : emu::zod::Zod50Options());
    // Larger than the largest size in the table, 506 bytes, so a length that slipped through would
    // still read valid memory.
    std::vector<uint8_t> data(1024, 0);
    data[1] = 1;  // one entry for the entry list
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, c.operation, c.tag, c.dataType, c.count, data.data()),
              -2005);
    EXPECT_TRUE(trace->entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Tags, RefusedTag, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             // The index keeps the names unique: "imprinter word not offered" and
                             // "extended value not offered" each appear once as a read and once as
                             // a write.
                             return name + "_" + std::to_string(info.index);
                         });

TEST_F(ParamsUsb, SettingBlockTravelsBigEndianAndBack)
{
    Open(AllGatesOpen());
    uint8_t value[16];
    for (int i = 0; i < 16; ++i)
        value[i] = uint8_t(0x10 + i);
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16395, 2, 16, value), 0);
    EXPECT_EQ(Commands(), (Commands_t{{kSend, 0xE0}}));
    // The block is 20 bytes: a 4-byte header whose last byte is that total, then the 16 value
    // bytes. Only the first DWORD is swapped, so 10 11 12 13 leaves as 13 12 11 10.
    const std::vector<uint8_t> sent = device->storedSend(0xE0);
    const std::vector<uint8_t> expected = {0, 0, 1, 20, 0x13, 0x12, 0x11, 0x10, 0x14, 0x15, 0x16, 0x17,
                                           0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    EXPECT_EQ(sent, expected);
    trace->clear();
    uint8_t back[16] = {};
    // The round trip is not an exact copy. The write left bytes 4 and 5 alone, while the read
    // swaps them, so 14 15 comes back as 15 14.
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 25, 2, 16, back), 0);
    EXPECT_EQ(Commands(), (Commands_t{{kRead, 0xE0}}));
    // The read converts the DWORD at 0 and the WORD at 4.
    const std::vector<uint8_t> host = {0x10, 0x11, 0x12, 0x13, 0x15, 0x14, 0x16, 0x17,
                                       0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), host);
}

TEST_F(ParamsUsb, SettingRecordOfTheLargeForm)
{
    Open(AllGatesOpen());
    uint8_t record[260] = {};
    // 4050 is 0x0FD2, an identifier that selects the 512-byte form.
    const uint16_t id = 4050;
    std::memcpy(record, &id, 2);
    record[2] = 1;  // WORD data
    // The length counts bytes, so 4 covers the two WORDs.
    record[3] = 4;
    const uint16_t words[2] = {0x0102, 0x0304};
    std::memcpy(record + 6, words, 4);
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16397, 2, 260, record), 0);
    const std::vector<uint8_t> sent = device->storedSend(0xE2);
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(sent[2], 2);
    // Bytes 3 and 4 hold 0x0200, the total of 512.
    EXPECT_EQ(sent[3], 0x02);
    EXPECT_EQ(sent[4], 0x00);
    EXPECT_EQ(sent[5], 0x0F);  // 4050 big-endian
    EXPECT_EQ(sent[6], 0xD2);
    // The caller's record starts at sent byte 5, so its data at byte 6 arrives at byte 11. Each
    // WORD is turned big-endian: 0x0102 goes out as 01 02.
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 11, sent.begin() + 15), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(sent[281], 0);
    EXPECT_EQ(sent[282], 1);
    // An ordinary identifier takes the 265-byte form.
    const uint16_t plain = 12;
    std::memcpy(record, &plain, 2);
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16397, 2, 260, record), 0);
    // The short form is the same 5-byte header and the 260 bytes of the record.
    EXPECT_EQ(device->storedSend(0xE2).size(), 265u);
}

TEST_F(ParamsUsb, LogDataRoundTrip)
{
    Open(AllGatesOpen());
    uint8_t log[20];
    for (int i = 0; i < 20; ++i)
        log[i] = uint8_t(i);
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16401, 2, 20, log), 0);
    const std::vector<uint8_t> sent = device->storedSend(0xF0);
    // A 7-byte header and the 20 bytes of data; the total of 27 is also written big-endian at
    // bytes 3 to 6.
    ASSERT_EQ(sent.size(), 27u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 3, sent.begin() + 9), (std::vector<uint8_t>{0, 0, 0, 27, 1, 0}));
    trace->clear();
    DWORD size = 0;
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 29, 8, 1, &size), 0);
    EXPECT_EQ(size, 20u) << "the block's length less its header";
    uint8_t back[20] = {};
    ASSERT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_READ, 30, 2, 20, back), 0);
    // Both calls go to the device: the size is fetched again and not remembered from the first
    // read.
    EXPECT_EQ(Commands(), (Commands_t{{kRead, 0xF0}, {kRead, 0xF0}}));
    // The value starts at reply byte 7 (sent swapped); the DWORDs at reply
    // bytes 8 and 12 and the WORDs at 16, 19, 22 are converted.
    EXPECT_EQ(back[0], 1);
    // The write swapped the leading WORD 00 01 to 01 00, so reply bytes 8 to 11 are 00 02 03 04.
    // Reading them as a big-endian DWORD gives 04 03 02 00.
    EXPECT_EQ(std::vector<uint8_t>(back + 1, back + 5), (std::vector<uint8_t>{4, 3, 2, 0}));
    EXPECT_EQ(std::vector<uint8_t>(back + 5, back + 9), (std::vector<uint8_t>{8, 7, 6, 5}));
    // Reply bytes 16 and 17 hold 09 0A and are swapped as a WORD.
    EXPECT_EQ(back[9], 10);
    EXPECT_EQ(back[10], 9);
}

TEST_F(ParamsUsb, ResetLevels)
{
    Open();
    RESETPARAMETER reset = {};
    // Level 2 succeeds without any exchange, unlike level 1 below.
    reset.Level = 2;
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16404, 6, 8, &reset), 0);
    EXPECT_TRUE(trace->entries().empty());
    reset.Level = 1;
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16404, 6, 8, &reset), 0);
    EXPECT_EQ(Commands(), (Commands_t{{kSend, 0xFF}}));
    EXPECT_EQ(device->storedSend(0xFF).size(), 0u) << "the reset is acted on, not stored";
}

TEST_F(ParamsUsb, ResetLevelOneNeedsTheDevice)
{
    emu::zod::Zod50Options o;
    // Clears inquiry byte 120, without which level 1 is refused before anything is sent.
    o.inquiryPatches = {{120, {0x00}}};
    Open(o);
    RESETPARAMETER reset = {};
    reset.Level = 1;
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16404, 6, 8, &reset), -2005);
    EXPECT_TRUE(trace->entries().empty());
}

// An operation other than read or write fails with the device's last
// error; with none recorded yet it is still a failure (-2999).
TEST_F(ParamsUsb, UnknownOperationFailsWithTheLastError)
{
    emu::zod::Zod50Options o;
    o.inquiryPatches = {{120, {0x00}}};  // no level-1 reset: its write records -2005
    Open(o);
    uint16_t value = 0;
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, 3, 1, 7, 1, &value), -2999);
    RESETPARAMETER reset = {};
    reset.Level = 1;
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, KS_GENERAL_WRITE, 16404, 6, 8, &reset), -2005);
    // The same call as the first one, but the refused reset in between has left -2005 as the last
    // error.
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &handle, 3, 1, 7, 1, &value), -2005);
    EXPECT_TRUE(trace->entries().empty()) << "nothing is sent for an unknown operation";
    DWORD nobody = 99;
    // The operation and tag are valid here, so the error is about the handle, which was never
    // opened.
    EXPECT_EQ(KSGeneralOperation(KS_APPLICATION_ID, &nobody, KS_GENERAL_READ, 1, 7, 1, &value), -2019);
}

TEST_F(ParamsUsb, ControlRawDataAndRawRead)
{
    Open();
    uint8_t control[36] = {};
    // The second WORD, 36, is the size of the caller's block. What travels is 20 bytes, with the
    // third WORD big-endian at bytes 4 and 5.
    const uint16_t head[3] = {200, 36, 0x0A0B};
    std::memcpy(control, head, sizeof(head));
    uint8_t result[36];
    std::memset(result, 0xEE, sizeof(result));
    ASSERT_EQ(KSSendControlRawData(KS_APPLICATION_ID, &handle, control, result), 0);
    EXPECT_EQ(Commands(), (Commands_t{{kSend, 0x93}, {kRead, 0x99}}));
    const std::vector<uint8_t> sent = device->storedSend(0x93);
    ASSERT_EQ(sent.size(), 20u);
    EXPECT_EQ(sent[4], 0x0A);
    EXPECT_EQ(sent[5], 0x0B);
    EXPECT_EQ(Word(result), 200);
    EXPECT_EQ(Word(result + 2), 20);
    EXPECT_EQ(Word(result + 4), 0x1000);
    EXPECT_EQ(Word(result + 6), 0x0100);
    // The reply fills only the front of the result. The other 22 bytes must be cleared, not left
    // at the 0xEE they were filled with.
    EXPECT_EQ(std::vector<uint8_t>(result + 14, result + 36), std::vector<uint8_t>(22, 0));
    trace->clear();
    uint8_t raw[64];
    std::memset(raw, 0xEE, sizeof(raw));
    ASSERT_EQ(KSReadRawData(KS_APPLICATION_ID, &handle, raw, sizeof(raw)), 0);
    EXPECT_EQ(Commands(), (Commands_t{{kRead, 0x9A}}));
    // Raw data arrives untouched: no byte is swapped and no header is taken off.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(raw[i], i);
}

}  // namespace
