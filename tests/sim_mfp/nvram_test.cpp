// The NVRAM tag stream: its factory contents, writes from the host, the
// counters a job moves and the file that keeps it across runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"
#include "nvram_store.h"

using mfptest::HostStub;
using mfptest::le32;

namespace {

// Position of a record's data in a stream, or SIZE_MAX.
size_t dataOf(const std::vector<uint8_t>& s, uint32_t tag) {
    // A record is a 12-byte header, with tag at 0, data length at 4 and type at 8, followed by its
    // data. A record with 24 bytes of data therefore puts the next header 36 bytes further on.
    for (size_t pos = 0; pos + 12 <= s.size(); pos += 12 + le32(s, pos + 4))
        if (le32(s, pos) == tag) return pos + 12;
    return SIZE_MAX;
}

// Removes what an earlier run left behind, so that the test starts without a file.
std::string tempFile(const char* name) {
    const std::string path = ::testing::TempDir() + name;
    std::remove(path.c_str());
    return path;
}

}  // namespace

TEST(Nvram, FactoryContents) {
    emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"serial", "SER42"}}));
    HostStub host(m);
    const auto s = host.readStream(0x1050);
    ASSERT_EQ(s.error, 0u);
    EXPECT_EQ(s.data.size(), 2442u);
    auto stream = emu::mfp::TagStream::parse(s.data.data(), s.data.size());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->records().size(), 87u);
    uint32_t previous = 0;
    for (const auto& r : stream->records()) {
        EXPECT_GT(r.tag, previous) << "tags ascend";
        previous = r.tag;
    }
    const size_t sn = dataOf(s.data, 0x10001);
    ASSERT_NE(sn, SIZE_MAX);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.data[sn]), 5), "SER42");
    EXPECT_EQ(s.data[sn + 23], 0) << "texts stay shorter than their record";
    EXPECT_EQ(le32(s.data, dataOf(s.data, 0x10011)), 900u) << "power saving in seconds";
    // Each pre-gamma sensor owns four counts and eight lists of 15 words.
    for (uint32_t base : {0x10018u, 0x1002Du, 0x10039u, 0x10045u, 0x10051u}) {
        // The four counts sit at base + 0 to 3 and the eight lists at base + 4 to 11, so the last
        // of each is checked: one byte for a count, 15 words of 2 bytes = 30 for a list.
        EXPECT_EQ(stream->find(base + 3)->data.size(), 1u);
        EXPECT_EQ(stream->find(base + 11)->data.size(), 30u);
        EXPECT_EQ(stream->find(base + 11)->type, 103u);
    }
    EXPECT_EQ(stream->find(0x1000B)->type, 7u) << "edges are signed";
}

TEST(Nvram, WriteBackIsStoredAndPersisted) {
    const std::string path = tempFile("mfp_nvram_test.bin");
    std::vector<uint8_t> edited;
    {
        // The inner block destroys the first model before the second one opens the same file, so
        // the edit can only reach the second through that file.
        emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"nvram", path}}));
        HostStub host(m);
        edited = host.readStream(0x1050).data;
        // Changes one data byte in place; tags, types and lengths stay as they were, which is what
        // lets the write through.
        edited[dataOf(edited, 0x10007)] = 42;  // PadScanCount
        const auto w = host.run(0x50, 0, edited.size(), edited);
        EXPECT_EQ(w.error, 0u);
        EXPECT_EQ(host.readStream(0x1050).data, edited);
        EXPECT_TRUE(m.violations().empty());
    }
    emu::mfp::MfpUsbModel again(emu::mfp::parseMfpOptions({{"nvram", path}}));
    HostStub host(again);
    EXPECT_EQ(host.readStream(0x1050).data, edited) << "the next run starts from the file";
}

TEST(Nvram, WritesThatChangeTheLayoutAreRefused) {
    emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({}));
    HostStub host(m);
    const auto original = host.readStream(0x1050).data;
    auto retyped = original;
    // Offset 8 follows the tag and the length. The stream keeps its size, so only the type can
    // give the change away.
    retyped[8] = 5;  // first record's type
    auto truncated = original;
    // The last record now announces one byte more than the stream holds.
    truncated.resize(truncated.size() - 1);
    for (const auto& bad : {retyped, truncated}) {
        const auto w = host.run(0x50, 0, bad.size(), bad);
        EXPECT_EQ(w.error, 2024u);
    }
    EXPECT_EQ(host.readStream(0x1050).data, original);
    // One violation for each refused write.
    EXPECT_EQ(m.violations().size(), 2u);
}

TEST(Nvram, CorruptFileFallsBackToFactoryContents) {
    const std::string path = tempFile("mfp_nvram_corrupt.bin");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store reads it.
    std::ofstream(path) << "not a tag stream";
    emu::mfp::NvramStore store(path, "X1");
    EXPECT_FALSE(store.loadProblem().empty());
    EXPECT_EQ(store.size(), 2442u);
}
