// Device answers the driver must not trust, through a scripted transport:
// sizes and offsets that point beyond what was received.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../driver/fake_io.h"
#include "general/general_read.h"
#include "inquiry_fixture.h"
#include "nvm/imprinter_nvm_block.h"
#include "nvm/nvm_date.h"
#include "nvm/nvm_record_io.h"
#include "registry/scanner_item.h"

namespace {

// Feeds the readers scripted replies whose sizes and offsets do not match the data behind them.
// Start wires a fake transport and a model built from the fixture's inquiry bytes into a scanner
// item, and must run before the item is used. Each test then checks that the result stays inside
// its bounds, with missing data zeroed or the operation refused. The transport records every
// exchange, so a test can also prove that something was never sent.
class Hostile : public ::testing::Test {
protected:
    void Start(FakeIo::Device answer, const InquiryFixture& device = InquiryFixture())
    {
        io = std::make_unique<FakeIo>(std::move(answer));
        model = std::make_unique<CScanner>();
        // A working copy, because Load is not const and the parameter is.
        InquiryFixture d = device;
        d.Load(*model);
        ASSERT_TRUE(InternalInitializeItem(&item));
        // The item only borrows these pointers; the two unique_ptr members own the objects.
        item.pIoObject = io.get();
        item.pScanner = model.get();
    }
    void TearDown() override
    {
        // Both pointers are cleared first, so that deleting the item cannot touch objects that the
        // fixture still owns.
        item.pIoObject = nullptr;
        item.pScanner = nullptr;
        InternalDeleteItem(&item);
    }

    CScannerManagerScannerItem item;
    std::unique_ptr<FakeIo> io;
    std::unique_ptr<CScanner> model;
};

uint16_t TypeOf(const FakeExchange& ex)
{
    return uint16_t((ex.command[3] << 8) | ex.command[4]);
}

TEST_F(Hostile, NvmRecordIsHandedOutAtItsOwnSize)
{
    // A version-1 device that names a record of 40 bytes.
    Start([](const FakeExchange& ex) {
        FakeReply r;
        // The reply is as long as was asked for, but its length byte claims only 40. The bytes
        // after that must not reach the caller.
        r.dataIn.assign(ex.inSize, 0x11);
        r.dataIn[2] = 1;
        r.dataIn[3] = 40;
        return r;
    });
    // The 8 extra bytes keep their fill value and reveal a write past the record.
    uint8_t record[KS_NVM_RECORD_V2 + 8];
    std::memset(record, 0xEE, sizeof(record));
    uint8_t version = 0;
    ASSERT_TRUE(ReadNvmRecordForCaller(&item, record, &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(record[2], 100);
    EXPECT_EQ(record[39], 0x11);
    EXPECT_EQ(record[40], 0) << "beyond what the device sent: zeros";
    EXPECT_EQ(record[KS_NVM_RECORD_V2 - 1], 0);
    EXPECT_EQ(record[KS_NVM_RECORD_V2], 0xEE) << "nothing beyond the record";
}

TEST_F(Hostile, ShortImprinterBlockIsNotPatched)
{
    InquiryFixture device;
    // Bit 2 of byte 97 is set, so the imprinter path is entered.
    device.bytes[97] = 0x04;
    Start(
        [](const FakeExchange& ex) {
            FakeReply r;
            r.dataIn.assign(ex.inSize, 0);
            const uint16_t type = uint16_t((ex.command[3] << 8) | ex.command[4]);
            if (type == 0x200 && ex.inSize > 7)
                r.dataIn[7] = 1;  // imprinter present
            // A real block is 119 bytes, with the serial number at 89 and the date at 113.
            // Patching those into 20 bytes would write outside the buffer.
            if (type == 0x201 && ex.inSize > 10)
                r.dataIn[10] = 20;  // an information block of 20 bytes
            return r;
        },
        device);
    uint8_t serial[24] = {'S', 'N'};
    EXPECT_FALSE(ResetImprinterInformation(&item, serial, KsNvmDate{1, 2, 2026}));
    EXPECT_EQ(item.LastStatus.LastError, -2999);
    for (const FakeExchange& ex : io->exchanges)
        EXPECT_NE(TypeOf(ex), 0x20B) << "the block is neither read nor sent";
}

TEST_F(Hostile, LongPageTableOutsideTheInquiryData)
{
    InquiryFixture device;
    device.Word(48, 1150);  // the table starts 7 bytes before the end
    // Claims 40 entries, or 240 bytes. After this count byte only 6 bytes remain, exactly one
    // entry.
    device.bytes[1150] = 40;
    device.bytes[1151] = 0x33;
    Start([](const FakeExchange&) { return FakeReply(); }, device);
    uint8_t entries[240];
    std::memset(entries, 0xEE, sizeof(entries));
    ASSERT_TRUE(GeneralRead(0, nullptr, &item, 28, 2, sizeof(entries), entries));
    EXPECT_EQ(entries[0], 0x33) << "the one whole entry inside the data";
    EXPECT_EQ(entries[6], 0) << "the rest is zeroed";
    EXPECT_EQ(entries[239], 0);
    EXPECT_TRUE(io->exchanges.empty());
}

TEST_F(Hostile, SettingRecordLengthByteBeyondTheRecord)
{
    InquiryFixture device;
    // Set so that the device offers the setting record.
    device.bytes[96] = 0x10;
    Start(
        [](const FakeExchange& ex) {
            FakeReply r;
            r.dataIn.assign(ex.inSize, 0x22);
            r.dataIn[5 + 2] = 1;     // WORD data
            // 6 + 255 is 261, one byte more than the 260-byte record holds.
            r.dataIn[5 + 3] = 0xFF;  // claims 255 bytes from byte 6
            return r;
        },
        device);
    // Longer than a record, so the 40 bytes after it show whether the rest is zeroed.
    uint8_t record[300];
    std::memset(record, 0xEE, sizeof(record));
    ASSERT_TRUE(GeneralRead(0, nullptr, &item, 26, 2, sizeof(record), record));
    EXPECT_EQ(record[259], 0x22);
    EXPECT_EQ(record[260], 0) << "at most 260 bytes";
}

}  // namespace
