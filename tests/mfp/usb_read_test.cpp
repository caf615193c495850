// The connection's read and write rules: short reads, zero-length packets,
// transfer errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/ksmfp_error.h"
#include "scripted_link.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

// Conn keeps a second handle on the script, so a test can queue transfers after the link has moved
// into io. state must stay declared before io: members are initialised in declaration order, and
// the link is built from state.
struct Conn {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    USBIOFile io{0x3F10, 0x0210, std::make_unique<ScriptedLink>(state)};
    Conn() { io.setReadPauseMs(0); }
};

// Turns the exception of a failed ReadFile into its status code, with 0 for a read that returned
// normally. The buffer holds exactly the size asked, and an exception of another type still leaves
// the function.
std::uint32_t readCode(Conn& c, std::uint32_t size, std::uint32_t* received) {
    std::vector<std::uint8_t> buf(size);
    try {
        c.io.ReadFile(buf.data(), size, received);
    } catch (const KSMFP_Error& e) {
        return e.getErrorStatusCode();
    }
    return 0;
}

}  // namespace

TEST(UsbRead, ShortReadEndsAtTheZeroLengthPacket) {
    Conn c;
    c.state->queue(std::vector<std::uint8_t>(200, 1));
    c.state->queue({});
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 512, &got), 0u);
    EXPECT_EQ(got, 200u);
}

// 100 + 412 bytes fill the 512 asked. The count of two transfers shows that a full buffer ends the
// read without waiting for an empty packet.
TEST(UsbRead, DataInPiecesIsCollected) {
    Conn c;
    c.state->queue(std::vector<std::uint8_t>(100, 1));
    c.state->queue(std::vector<std::uint8_t>(412, 2));
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 512, &got), 0u);
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(c.state->inTransfers, 2);
}

// Together with SixthEmptyTransferFails this fixes the limit: five empty transfers before the
// first data are passed over, one more is an error.
TEST(UsbRead, FiveEmptyTransfersBeforeDataAreTolerated) {
    Conn c;
    for (int i = 0; i < 5; ++i) c.state->queue({});
    c.state->queue(std::vector<std::uint8_t>(32, 1));
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 32, &got), 0u);
    EXPECT_EQ(got, 32u);
}

// A cancel ends the pause before each read: a read of many transfers whose
// pauses would last minutes ends at once, whether the cancel came before the
// read or while it waited. Without it the pause of a read is kept whole.
TEST(UsbRead, CancelEndsThePauseBeforeEachTransfer) {
    using Clock = std::chrono::steady_clock;
    constexpr unsigned kLongPauseMs = 60 * 1000;
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "cancelled before" : "cancelled while waiting");
        Conn c;
        // Ten transfers of 16 bytes make up the 160 asked, so pauses kept whole would add up to
        // ten minutes.
        for (int i = 0; i < 10; ++i) c.state->queue(std::vector<std::uint8_t>(16, 1));
        std::atomic<std::uint8_t> cancel {before ? std::uint8_t(1) : std::uint8_t(0)};
        c.io.setReadPauseMs(kLongPauseMs);
        c.io.setPauseEndsOn(&cancel);
        // This thread sets the flag in both rounds, but only in the second does that change it, 50
        // ms after the thread starts.
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancel = 1;
        });
        const auto start = Clock::now();
        std::uint32_t got = 0;
        EXPECT_EQ(readCode(c, 160, &got), 0u);
        // The thread holds a reference to cancel, so it must be joined before the round's locals
        // go.
        late.join();
        EXPECT_EQ(got, 160u);
        // The bound is half of one pause, 30 s, so even a single pause that is not cut short fails
        // the test.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongPauseMs / 2));
    }
    Conn kept;
    kept.state->queue(std::vector<std::uint8_t>(16, 1));
    std::atomic<std::uint8_t> clear {0};
    kept.io.setReadPauseMs(40);
    kept.io.setPauseEndsOn(&clear);
    const auto start = Clock::now();
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(kept, 16, &got), 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
}

// The 32 bytes queued behind the six empty transfers would satisfy the read, so code 2023 shows
// that it gave up before reaching them.
TEST(UsbRead, SixthEmptyTransferFails) {
    Conn c;
    for (int i = 0; i < 6; ++i) c.state->queue({});
    c.state->queue(std::vector<std::uint8_t>(32, 1));
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 32, &got), 2023u);
}

TEST(UsbRead, TransferErrorFails) {
    Conn c;
    c.state->failNextIn = -1;
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 32, &got), 2023u);
}

TEST(UsbRead, NothingAskedNothingRead) {
    Conn c;
    // Starts at a value other than 0, so that the check below shows ReadFile itself stored the
    // zero.
    std::uint32_t got = 5;
    EXPECT_EQ(readCode(c, 0, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(c.state->inTransfers, 0);
}

namespace {

class ShortWriteLink : public ksmfp::BulkLink {
public:
    // A result of 0 makes a transfer succeed one byte short, so 64 bytes are reported as 63. A
    // negative result is returned as the error, with no bytes moved.
    explicit ShortWriteLink(int result) : result_(result) {}
    int transfer(std::uint8_t, std::uint8_t*, int length, int* transferred, unsigned) override {
        *transferred = result_ < 0 ? 0 : length - 1;
        return result_ < 0 ? result_ : 0;
    }

private:
    int result_;
};

}  // namespace

TEST(UsbWrite, ShortOrFailedWriteFails) {
    for (int result : {0, -1}) {
        USBIOFile io(0x3F10, 0x0210, std::make_unique<ShortWriteLink>(result));
        std::uint8_t b[64] = {0};
        // Stays 0 if WriteFile returns normally, so a write wrongly taken as complete fails the
        // comparison with 2023.
        std::uint32_t code = 0;
        try {
            io.WriteFile(b, sizeof b);
        } catch (const KSMFP_Error& e) {
            code = e.getErrorStatusCode();
        }
        EXPECT_EQ(code, 2023u) << result;
    }
}
