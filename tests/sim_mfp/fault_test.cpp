// Each fault set for a run, and what a host that follows the protocol
// makes of it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

using mfptest::HostStub;

namespace {

struct FaultCase {
    const char* name;
    emu::ModelOptions options;
    uint32_t hostError;     // what the host ends with
    unsigned zlps;          // empty transfers the host met
    unsigned passes;        // packets the host sent for the stream read
};

}  // namespace

// Exchange 1 and 2 are the size query and the read of the NVRAM stream.
TEST(Faults, HostSeesEachFaultAsTheProtocolSays) {
    const FaultCase cases[] = {
        {"none", {}, 0, 0, 1},
        {"stale check code, then the right one", {{"bad_check_code", "2"}}, 0, 0, 1},
        {"two wrong check codes", {{"bad_check_code_twice", "2"}}, 2023, 0, 1},
        {"wrong check code in the data status", {{"bad_data_check_code", "2"}}, 2023, 0, 1},
        {"status without VAZU", {{"bad_status_id", "@0x1050"}}, 2023, 0, 0},
        {"grant above the asked size", {{"oversize_grant", "2"}}, 2023, 0, 1},
        {"five empty packets are tolerated", {{"zlp_before_status", "2:5"}}, 0, 5, 1},
        {"six are not", {{"zlp_before_status", "2:6"}}, 2023, 6, 1},
        {"short pass is asked again", {{"short_pass", "2"}}, 0, 1, 2},
        {"error status", {{"error_status", "2:2011"}}, 2011, 0, 1},
    };
    for (const auto& c : cases) {
        emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions(c.options));
        HostStub host(m);
        const auto sizeQuery = host.run(0x1050, 1, 8);
        if (sizeQuery.error != 0) {
            // Faults aimed at the first exchange with that opcode hit the query.
            EXPECT_EQ(sizeQuery.error, c.hostError) << c.name;
            continue;
        }
        const auto r = host.run(0x1050, 0, mfptest::le64(sizeQuery.data, 0));
        EXPECT_EQ(r.error, c.hostError) << c.name << ": " << r.why;
        EXPECT_EQ(r.zlps, c.zlps) << c.name;
        EXPECT_EQ(r.passes, c.passes) << c.name;
        if (c.hostError == 0) {
            EXPECT_EQ(r.data.size(), 2442u) << c.name;
            EXPECT_TRUE(m.violations().empty()) << c.name << ": " << m.violations().front();
        }
        // Whatever happened, the next command is served normally.
        const auto next = host.run(0x00, 0, 0);
        EXPECT_EQ(next.error, 0u) << c.name;
        EXPECT_TRUE(m.violations().empty()) << c.name;
    }
}

TEST(Faults, ShortPassResendsTheSameBytesWithRetryCount) {
    emu::mfp::MfpUsbModel plain(emu::mfp::parseMfpOptions({}));
    HostStub p(plain);
    const auto expected = p.readStream(0x1001);
    emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"short_pass", "@0x1001"}}));
    HostStub host(m);
    // The fault hits the size query: 4 of 8 bytes, then a zero-length packet.
    const auto r = host.readStream(0x1001);
    ASSERT_EQ(r.error, 0u) << r.why;
    EXPECT_EQ(r.data, expected.data);
    EXPECT_TRUE(m.violations().empty());
}

TEST(Faults, DisconnectAfterNTransfers) {
    emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"disconnect_after", "3"}}));
    uint8_t buf[64] = {};
    const auto cmd = mfptest::commandBytes(0x1003, 0, 1, 7);
    EXPECT_EQ(m.bulkOut(0x02, cmd.data(), cmd.size()).status, emu::XferStatus::Done);
    EXPECT_EQ(m.bulkIn(0x82, buf, 32).status, emu::XferStatus::Done);
    EXPECT_EQ(m.bulkIn(0x82, buf, 1).status, emu::XferStatus::Done);
    EXPECT_EQ(m.bulkIn(0x82, buf, 32).status, emu::XferStatus::Disconnect);
    EXPECT_EQ(m.bulkOut(0x02, cmd.data(), cmd.size()).status, emu::XferStatus::Disconnect);
}

TEST(Faults, TraceShowsPacketsFaultsAndViolations) {
    const std::string path = ::testing::TempDir() + "mfp_trace_test.txt";
    {
        emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"trace", path}, {"bad_check_code", "1"}}));
        HostStub host(m);
        host.run(0x00, 0, 0);
        host.run(0x77, 0, 0);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("H>D CMD op=0x0000 class=0 size=0"), std::string::npos) << t;
    EXPECT_NE(t.find("** FAULT exchange 1: stale command status"), std::string::npos) << t;
    EXPECT_NE(t.find("D>H CSTAT code=0 size=0"), std::string::npos) << t;
    EXPECT_NE(t.find("!! VIOLATION unknown opcode 119"), std::string::npos) << t;
    EXPECT_NE(t.find("D>H CSTAT code=2005"), std::string::npos) << t;
    EXPECT_NE(t.find("| 23 56 41 5a 55 31 32 33"), std::string::npos) << t;
}
