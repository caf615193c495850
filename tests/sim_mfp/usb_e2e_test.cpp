// The emulated multifunction device reached through the real libusb, as
// the driver reaches it: find the device, claim its first interface that
// is not a printer, send a device-information request and read the tag
// stream over the bulk pipes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfp_options.h"
#include "mfp_usb_model.h"
#include "simulator.h"
#include "usb_client.h"

using mfptest::le32;
using mfptest::le64;
using mfptest::UsbClient;

namespace {

// Creates a model from the options and plugs it into a simulator of its own. The raw pointer is
// taken before the move, because `m` is empty afterwards and the tests still need the model to
// read its violations.
struct Plugged {
    emu::Simulator sim;
    emu::mfp::MfpUsbModel* model = nullptr;
    emu::UsbAddress at;

    explicit Plugged(const emu::ModelOptions& o) {
        auto m = std::make_unique<emu::mfp::MfpUsbModel>(emu::mfp::parseMfpOptions(o));
        model = m.get();
        at = sim.addUsbDevice(std::move(m));
    }
};

// Steps from header to header by 12 plus the record's size, so a 7-byte text moves it on by 19.
// Returns the first record with the tag; the marker text makes an absent tag readable in a failed
// comparison.
std::string text(const std::vector<uint8_t>& stream, uint32_t tag) {
    for (size_t pos = 0; pos + 12 <= stream.size(); pos += 12 + le32(&stream[pos + 4]))
        if (le32(&stream[pos]) == tag)
            return std::string(reinterpret_cast<const char*>(&stream[pos + 12]), le32(&stream[pos + 4]));
    return "(missing)";
}

}  // namespace

TEST(MfpOverUsb, DeviceInformationThroughLibusb) {
    // Stops the test before any device is plugged in when the preload is not active.
    ASSERT_TRUE(emu::Simulator::preloadActive());
    for (bool printerFirst : {false, true}) {
        emu::ModelOptions o{{"serial", "E2E0001"}, {"pid", "0x0212"}};
        if (printerFirst) o["printer_interface"] = "1";
        Plugged dev(o);
        UsbClient usb(dev.at.bus, dev.at.device);
        ASSERT_TRUE(usb.ready());
        EXPECT_EQ(usb.vendor(), 0x3F10);
        EXPECT_EQ(usb.product(), 0x0212);
        // The printer takes interface 0 when it is present, which moves the scanner to 1.
        EXPECT_EQ(usb.claimed(), printerFirst ? 1 : 0);
        EXPECT_EQ(usb.serial(), "E2E0001");
        std::vector<uint8_t> size, stream;
        // Two exchanges: class 1 fetches the stream's length as 8 bytes, then class 0 reads the
        // stream with exactly that size. readCommand() returns -103 if the device grants any other
        // size.
        ASSERT_EQ(usb.readCommand(0x1001, 1, 8, 0x11111111, size), 0);
        ASSERT_EQ(usb.readCommand(0x1001, 0, le64(size.data()), 0x22222222, stream), 0);
        EXPECT_EQ(stream.size(), 306u);
        EXPECT_EQ(text(stream, 1), "KESTOVA");
        EXPECT_EQ(text(stream, 2), "KG20");
        // The streamed text is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(dev.model->violations().empty()) << dev.model->violations().front();
    }
}

TEST(MfpOverUsb, ZeroLengthPacketsReachTheHost) {
    Plugged dev(emu::ModelOptions{{"zlp_before_status", "1:3"}});
    UsbClient usb(dev.at.bus, dev.at.device);
    ASSERT_TRUE(usb.ready());
    std::vector<uint8_t> size;
    unsigned empties = 0;
    // The three empty transfers arrive ahead of the command status, below the five that read()
    // skips. `empties` counts only during that first status read.
    ASSERT_EQ(usb.readCommand(0x1050, 1, 8, 0x33333333, size, &empties), 0);
    EXPECT_EQ(empties, 3u);
    EXPECT_EQ(le64(size.data()), 2442u);
}

// read() passes libusb's code on unchanged, so a vanished device can be told from the client's own
// protocol errors.
TEST(MfpOverUsb, DisconnectEndsTransfersWithNoDevice) {
    Plugged dev(emu::ModelOptions{{"disconnect_after", "2"}});
    UsbClient usb(dev.at.bus, dev.at.device);
    ASSERT_TRUE(usb.ready());
    std::vector<uint8_t> data;
    // Command packet and command status go through; the data do not.
    EXPECT_EQ(usb.readCommand(0x1003, 0, 1, 0x44444444, data), LIBUSB_ERROR_NO_DEVICE);
}

TEST(MfpOverUsb, FlatbedPageThroughLibusb) {
    Plugged dev(emu::ModelOptions{});
    UsbClient usb(dev.at.bus, dev.at.device);
    ASSERT_TRUE(usb.ready());
    // 300 dpi, 2480 x 300 true grey from the flatbed.
    std::vector<uint8_t> window(64, 0);
    // Seven words fill the first 28 bytes and the rest of the window stays zero. The first word
    // packs both resolutions, 300 in each half, giving 0x012C012C.
    const uint32_t fields[] = {300 | 300u << 16, 0, 0, 2480, 300, 0, 4u << 16};
    std::memcpy(window.data(), fields, sizeof fields);
    uint32_t code = 99;
    ASSERT_EQ(usb.writeCommand(0x18, 0, {}, 1, code), 0);
    ASSERT_EQ(usb.writeCommand(0x24, 0, window, 2, code), 0);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(usb.writeCommand(0x16, 0, {}, 3, code), 0);
    ASSERT_EQ(usb.writeCommand(0x1B, 0, {}, 4, code), 0);
    std::vector<uint8_t> page;
    // One byte per pixel: 744000 bytes, asked for in a single exchange.
    ASSERT_EQ(usb.readCommand(0x1000, 0, 2480 * 300, 5, page), 0);
    EXPECT_EQ(usb.lastCode_, 3u) << "end of page with the last byte";
    // Row 150, column 160, a dark dot of the printed label; the corner pixel checked next is bare
    // paper.
    EXPECT_EQ(page[150 * 2480 + 160], 0) << "the label";
    EXPECT_EQ(page[0], 255);
    ASSERT_EQ(usb.writeCommand(0x17, 0, {}, 6, code), 0);
    ASSERT_EQ(usb.writeCommand(0x19, 0, {}, 7, code), 0);
    EXPECT_TRUE(dev.model->violations().empty()) << dev.model->violations().front();
}
