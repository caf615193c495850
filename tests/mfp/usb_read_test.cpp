// The connection's read and write rules: short reads, zero-length packets,
// transfer errors.
#include <gtest/gtest.h>

#include "base/ksmfp_error.h"
#include "scripted_link.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

struct Conn {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    USBIOFile io{0x3F10, 0x0210, std::make_unique<ScriptedLink>(state)};
    Conn() { io.setReadPauseMs(0); }
};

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

TEST(UsbRead, DataInPiecesIsCollected) {
    Conn c;
    c.state->queue(std::vector<std::uint8_t>(100, 1));
    c.state->queue(std::vector<std::uint8_t>(412, 2));
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 512, &got), 0u);
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(c.state->inTransfers, 2);
}

TEST(UsbRead, FiveEmptyTransfersBeforeDataAreTolerated) {
    Conn c;
    for (int i = 0; i < 5; ++i) c.state->queue({});
    c.state->queue(std::vector<std::uint8_t>(32, 1));
    std::uint32_t got = 0;
    EXPECT_EQ(readCode(c, 32, &got), 0u);
    EXPECT_EQ(got, 32u);
}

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
    std::uint32_t got = 5;
    EXPECT_EQ(readCode(c, 0, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(c.state->inTransfers, 0);
}

namespace {

class ShortWriteLink : public ksmfp::BulkLink {
public:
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
        std::uint32_t code = 0;
        try {
            io.WriteFile(b, sizeof b);
        } catch (const KSMFP_Error& e) {
            code = e.getErrorStatusCode();
        }
        EXPECT_EQ(code, 2023u) << result;
    }
}
