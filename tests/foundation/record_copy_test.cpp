// The version rule of the driver's copies of caller records.
#include <gtest/gtest.h>

#include <cstring>

#include "drvlog_fixture.h"
#include "log/driver_log.h"
#include "records/scan_mode_table.h"
#include "records/scan_parameter_union.h"

namespace {

// Checks that the two record-copy functions accept a caller's record only when its first word is
// 200, and that a refusal returns 0, leaves the destination as it was and logs the version. The
// fixture starts logging before each test, and LastText reads the newest line back from the log
// file. The last test uses the same route to check the message for an unknown mode bit.
class RecordCopy : public DrvLogFixture {
protected:
    void SetUp() override
    {
        DrvLogFixture::SetUp();
        Configure(1, false);
        InitializeDbg(nullptr);
    }
    std::string LastText()
    {
        const auto lines = OwnLines(Lines(ReadFile(LogPath())));
        if (lines.empty())
            return "";
        const std::string& line = lines.back();
        // Cuts at the first separator, so a later " : " inside the message itself is kept; the 3
        // skips the separator's own characters.
        const size_t at = line.find(" : ");
        return at == std::string::npos ? line : line.substr(at + 3);
    }
};

}  // namespace

TEST_F(RecordCopy, Version200IsCopiedWholeWhateverItsSize)
{
    unsigned char source[1 + 116];  // odd address: the caller's record may be unaligned
    // 7 and 256 share no factor, so all 117 bytes differ and a shifted or shortened copy fails the
    // comparison.
    for (size_t i = 0; i < sizeof(source); ++i)
        source[i] = static_cast<unsigned char>(i * 7);
    unsigned char* record = source + 1;
    // Size 0 shows that the copied length does not come from the record's own size field.
    const WORD version = 200, size = 0;
    std::memcpy(record, &version, 2);
    std::memcpy(record + 2, &size, 2);

    SCANPARAMETER_UNION copy;
    std::memset(&copy, 0, sizeof(copy));
    EXPECT_EQ(TransToUnionScanParameter(&copy, record), 1);
    EXPECT_EQ(std::memcmp(&copy, record, 116), 0);
    EXPECT_EQ(+copy.Size, 0);
}

TEST_F(RecordCopy, OtherVersionsAreRefusedWithALogLine)
{
    struct Case {
        WORD version;
        bool scan;  // scan request or image-processing record
    };
    const Case cases[] = {{100, true}, {0, true}, {201, false}, {100, false}};
    for (const Case& c : cases) {
        unsigned char record[132];
        std::memset(record, 0x33, sizeof(record));
        std::memcpy(record, &c.version, 2);
        SCANPARAMETER_UNION scanCopy;
        HWIMAGEPROCPARAMETER_UNION hwCopy;
        // The source is filled with 0x33 and the destinations with 0xEE, so even one stored byte
        // shows.
        std::memset(&scanCopy, 0xEE, sizeof(scanCopy));
        std::memset(&hwCopy, 0xEE, sizeof(hwCopy));
        const int result = c.scan ? TransToUnionScanParameter(&scanCopy, record)
                                  : TransToUnionHWImageProcParm(&hwCopy, record);
        EXPECT_EQ(result, 0) << c.version;
        EXPECT_EQ(LastText(), "Not support version = " + std::to_string(c.version));
        const unsigned char* stored = c.scan ? reinterpret_cast<unsigned char*>(&scanCopy)
                                             : reinterpret_cast<unsigned char*>(&hwCopy);
        const size_t length = c.scan ? sizeof(scanCopy) : sizeof(hwCopy);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(stored[i], 0xEE) << "byte " << i << " of a refused record was stored";
    }
}

TEST_F(RecordCopy, ImageProcessingRecordIsCopied132Bytes)
{
    unsigned char record[140];
    for (size_t i = 0; i < sizeof(record); ++i)
        record[i] = static_cast<unsigned char>(i);
    // Replaces the first two pattern bytes, since 0 and 1 would read as version 256 and be
    // refused.
    const WORD version = 200;
    std::memcpy(record, &version, 2);
    HWIMAGEPROCPARAMETER_UNION copy;
    std::memset(&copy, 0, sizeof(copy));
    EXPECT_EQ(TransToUnionHWImageProcParm(&copy, record), 1);
    EXPECT_EQ(std::memcmp(&copy, record, 132), 0);
    // Each source byte equals its index, so 131 is the last of the 132 copied bytes.
    EXPECT_EQ(copy.Reserved[92], 131);
}

TEST_F(RecordCopy, UnknownDeviceModeBitIsLogged)
{
    // Bit 0x1 also gives mode 0, so the return value alone cannot tell an unknown bit; the log
    // line does.
    EXPECT_EQ(KsScanModeFromDeviceModeBit(0x1000), 0u);
    EXPECT_EQ(LastText(), " FW return unknow mode =0x00001000");
    EXPECT_EQ(KsScanModeFromDeviceModeBit(0x80), 4u);
    EXPECT_EQ(LastText(), " FW return unknow mode =0x00001000");  // known bits log nothing
}
