// The USB front through the real libusb (umockdev preload in this process):
// enumeration, descriptors and strings, several devices, command exchanges
// with raw and JPEG pages, buttons and faults.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <chrono>
#include <malloc.h>

#include <cstdlib>
#include <thread>

#include "simulator.h"
#include "usb_client.h"

using namespace simtest;
using emu::zod::Zod50Options;

namespace {

constexpr uint16_t kCtrlId = 0x4B53;

// Gives each test a simulator of its own, so devices do not carry over. Without the preload, SetUp
// skips before the simulator is made and the test body does not run.
class SimUsb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!emu::Simulator::preloadActive()) GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0";
        sim = std::make_unique<emu::Simulator>();
    }
    emu::zod::ScannerDevice& attach(const Zod50Options& o, emu::UsbAddress* at) {
        auto model = emu::makeZod50(o);
        // The reference has to be taken before the model is moved into the simulator. Tests use it
        // to press buttons and read violations while the device is plugged in.
        emu::zod::ScannerDevice& dev = model->device();
        *at = sim->addUsbDevice(std::move(model));
        return dev;
    }
    std::unique_ptr<emu::Simulator> sim;
};

TEST_F(SimUsb, LibusbSeesDescriptorsAndSerial) {
    emu::UsbAddress at;
    attach(Zod50Options{}, &at);
    UsbClient c;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(c.context(), &list);
    bool found = false;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d;
        libusb_get_device_descriptor(list[i], &d);
        if (libusb_get_bus_number(list[i]) == at.bus && libusb_get_device_address(list[i]) == at.device) {
            found = true;
            EXPECT_EQ(d.idVendor, 0x3F10);
            EXPECT_EQ(d.idProduct, 0x0150);
        }
    }
    // Freed ahead of the assertions, which leave the test at once when they fail.
    libusb_free_device_list(list, 1);
    ASSERT_TRUE(found);
    ASSERT_TRUE(c.open(at.bus, at.device));
    EXPECT_EQ(c.stringDescriptor(1), "Kestova");
    EXPECT_EQ(c.stringDescriptor(3), "ZOD50EMU0001");
    // Endpoint 1 with the direction bit 0x80 set. UsbClient reads it from the descriptors, so this
    // also checks its search for the endpoints.
    EXPECT_EQ(c.bulkIn(), 0x81);
}

TEST_F(SimUsb, SeveralDevicesWithTheirOwnSerials) {
    Zod50Options a, b;
    b.serial = "ZOD50EMU0002";
    // Puts a printer interface ahead of the scanner's, so the client has to skip interface 0 and
    // claim interface 1.
    b.printerInterface = true;
    emu::UsbAddress atA, atB;
    attach(a, &atA);
    attach(b, &atB);
    ASSERT_NE(atA.device, atB.device);
    UsbClient c1, c2;
    ASSERT_TRUE(c1.open(atA.bus, atA.device));
    ASSERT_TRUE(c2.open(atB.bus, atB.device));
    EXPECT_EQ(c1.stringDescriptor(3), "ZOD50EMU0001");
    EXPECT_EQ(c2.stringDescriptor(3), "ZOD50EMU0002");
    EXPECT_EQ(c2.interfaceNumber(), 1);  // behind the printer interface
}

TEST_F(SimUsb, InquiryNvmWindowAndPages) {
    emu::UsbAddress at;
    emu::zod::ScannerDevice& dev = attach(Zod50Options{}, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    ASSERT_TRUE(h.inquiry(&d).good());
    EXPECT_EQ(d.size(), 178u);
    ASSERT_TRUE(h.read(0x0069, 5, &d).good());
    EXPECT_EQ(d[2], 2);
    ASSERT_TRUE(h.read(0x0069, 262, &d).good());
    EXPECT_EQ(d[51], 'Z');
    WindowSpec w;
    w.res = 75;
    w.length = 600;
    ASSERT_TRUE(h.reserve(2).good());
    ASSERT_TRUE(h.setWindow(w).good());
    ASSERT_TRUE(h.reserve(0).good());
    Page raw;
    h.readPage(32768, &raw);
    EXPECT_EQ(raw.endAscq, 0x8004);
    // A length of 600 is two inches, which makes 150 lines at 75 dpi, with three bytes a pixel.
    EXPECT_EQ(raw.bytes.size(), size_t(616) * 150 * 3);
    // Ends the first page but not the reservation made with 2, so the next window can be set
    // without reserving again. That one is released at the very end.
    ASSERT_TRUE(h.release(0).good());
    w.format = 4;
    w.subFormat = 3;
    ASSERT_TRUE(h.setWindow(w).good());
    ASSERT_TRUE(h.reserve(0).good());
    Page jpeg;
    h.readPage(16384, &jpeg);
    EXPECT_EQ(jpeg.endAscq, 0x8004);
    // Guards the looks at the first and last byte below; an empty page would make back()
    // undefined.
    ASSERT_GT(jpeg.bytes.size(), 2u);
    EXPECT_EQ(jpeg.bytes[0], 0xFF);
    // A JPEG stream starts with 0xFF 0xD8 and ends with 0xFF 0xD9, so this last byte shows that
    // the page arrived complete.
    EXPECT_EQ(jpeg.bytes.back(), 0xD9);
    EXPECT_TRUE(h.release(2).good());
    EXPECT_TRUE(dev.violations().empty());
}

// Two processes (two opened files) on one scanner: as with usbfs, the
// second claim is refused and its data transfers too, and the holder's job
// goes on untouched; once the holder lets go, the other may claim it.
TEST_F(SimUsb, ASecondHolderIsRefusedAndTheJobGoesOn) {
    emu::UsbAddress at;
    emu::zod::ScannerDevice& dev = attach(Zod50Options{}, &at);
    UsbClient holder;
    ASSERT_TRUE(holder.open(at.bus, at.device));
    HostSession h(holder.transport(), kCtrlId);
    std::vector<uint8_t> d;
    ASSERT_TRUE(h.inquiry(&d).good());
    WindowSpec w;
    w.res = 75;
    w.length = 600;
    ASSERT_TRUE(h.reserve(2).good());
    ASSERT_TRUE(h.setWindow(w).good());
    ASSERT_TRUE(h.reserve(0).good());

    UsbClient other;
    // The device itself opens, but the claim is refused, and that is the error lastError() gives.
    // The handle stays open, which lets the string request below go through.
    EXPECT_FALSE(other.open(at.bus, at.device));
    EXPECT_EQ(other.lastError(), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(other.stringDescriptor(3), "ZOD50EMU0001");  // the device still answers on endpoint 0
    uint8_t buf[64];
    int got = 0;
    EXPECT_NE(other.rawBulkIn(buf, sizeof buf, &got), 0);
    // Closed while the holder's page is still to be read, so the page below also shows that the
    // second client's going away does no harm.
    other.close();

    Page raw;
    h.readPage(32768, &raw);
    EXPECT_EQ(raw.endAscq, 0x8004);
    EXPECT_EQ(raw.bytes.size(), size_t(616) * 150 * 3);
    EXPECT_TRUE(h.release(2).good());
    EXPECT_TRUE(dev.violations().empty());
    // The interface must be given up before the next client opens, or its claim would be refused
    // as well.
    holder.close();

    UsbClient next;
    EXPECT_TRUE(next.open(at.bus, at.device));
}

// Bytes the process holds on its heap now (live blocks only: AddressSanitizer
// keeps freed blocks in quarantine, which the resident size would count).
uint64_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    // malloc counts large blocks that it maps separately in hblkhd, not in uordblks. Page buffers
    // of several megabytes may be among them, so both are needed.
    return m.uordblks + m.hblkhd;
#endif
}

// The front keeps nothing of a transfer once it has been reaped: pages
// that pass through it leave the memory where it was.
TEST_F(SimUsb, PagesPassingThroughLeaveNoMemoryBehind) {
    Zod50Options o;
    // One sheet for the warm-up page and eight for the measured ones.
    o.sheets = 9;
    emu::UsbAddress at;
    emu::zod::ScannerDevice& dev = attach(o, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    HostSession h(c.transport(), kCtrlId);
    WindowSpec w;
    w.res = 150;  // A4 colour: 1240 x 1754 x 3 bytes, 6.5 MB a page
    // One sheet a job: window, reserve, the page, release.
    auto scan = [&](Page* page) {
        *page = Page{};
        // An assertion that fails in here leaves just the lambda, which must therefore return
        // nothing.
        ASSERT_TRUE(h.reserve(2).good());
        ASSERT_TRUE(h.setWindow(w).good());
        ASSERT_TRUE(h.reserve(0).good());
        h.readPage(65536, page);
        ASSERT_EQ(page->endAscq, 0x8004);
        ASSERT_TRUE(h.release(0).good());
    };
    Page page;
    scan(&page);  // the first page sets up what every page reuses
    const uint64_t before = LiveHeapBytes();
    uint64_t moved = 0;
    for (int i = 0; i < 8; ++i) {
        // The page is replaced each time, so one page buffer is alive at both measurements and
        // cancels out.
        scan(&page);
        moved += page.bytes.size();
    }
    // Makes sure that real pages were moved; a full one is 1240 * 1754 * 3 = 6524880 bytes, some
    // 52 million for eight.
    ASSERT_GT(moved, 8u * 6000000u);
    const uint64_t after = LiveHeapBytes();
    // The values are unsigned, so a heap that shrank is counted as no growth instead of wrapping
    // round to a huge number.
    const uint64_t grown = after > before ? after - before : 0;
    // A quarter is about two pages of leeway for other allocations. A front that kept every page
    // would grow by about four times as much.
    EXPECT_LT(grown, moved / 4) << grown << " bytes more after " << moved << " bytes";
    EXPECT_TRUE(dev.violations().empty());
}

// Every fault of a run, seen through libusb: the command where it shows and
// the sense it brings.
TEST_F(SimUsb, FaultsTable) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(Zod50Options&);
        uint16_t ascq;  // expected on the first failing command
    };
    const Case cases[] = {
        {"no paper", [](Zod50Options& o) { o.sheets = 0; }, 0x8003},
        {"jam at sheet 1", [](Zod50Options& o) { o.faults.jamAtSheet = 1; }, 0x8001},
        {"multi-feed at sheet 1, chunk", [](Zod50Options& o) {
             o.faults.multifeedAtSheet = 1;
             o.faults.multifeedReport = emu::zod::MultifeedReport::Chunk;
         }, 0x8005},
        {"multi-feed at sheet 1, page end", [](Zod50Options& o) { o.faults.multifeedAtSheet = 1; }, 0x8016},
        {"cover open", [](Zod50Options& o) { o.faults.coverOpen = true; }, 0x8002},
        {"reserve busy", [](Zod50Options& o) { o.faults.reserveBusy = 1; }, 0x9000},
    };
    // Each round plugs in one more device beside the earlier ones and reaches it by its own
    // address. Its options are fresh, so faults do not add up.
    for (const auto& c : cases) {
        Zod50Options o;
        c.set(o);
        emu::UsbAddress at;
        attach(o, &at);
        UsbClient client;
        ASSERT_TRUE(client.open(at.bus, at.device)) << c.what;
        HostSession h(client.transport(), kCtrlId);
        WindowSpec w;
        w.res = 75;
        w.length = 300;
        // 0 stands for no failure so far; once set, it keeps the first sense and later failures do
        // not replace it.
        uint16_t seen = 0;
        std::vector<uint8_t> d;
        // All three commands are sent, in this order, before the loop looks at the first result. A
        // failed reserve therefore does not stop the commands after it.
        for (Result r : {h.reserve(2), h.setWindow(w), h.reserve(0)})
            if (!seen && r.status == 2) seen = r.sense.ascq;
        // Reached when the faults did not show in the setup commands. A first read of 4096 bytes
        // catches those that come with the data; otherwise the page is read to its end and its end
        // code counts, as for the multi-feed that is reported at the page end.
        if (!seen) {
            Result r = h.read(0x0000, 4096, &d);
            if (r.status == 2) seen = r.sense.ascq;
            Page rest;
            if (!seen) h.readPage(65536, &rest);
            if (!seen) seen = rest.endAscq;
        }
        EXPECT_EQ(seen, c.ascq) << c.what;
    }
    Zod50Options warming;
    warming.faults.lampWarmingChecks = 1;
    emu::UsbAddress at;
    attach(warming, &at);
    UsbClient client;
    ASSERT_TRUE(client.open(at.bus, at.device));
    HostSession h(client.transport(), kCtrlId);
    std::vector<uint8_t> d;
    // With one warming check set, the first status read says 2 and uses it up, and the second says
    // 1.
    ASSERT_TRUE(h.read(0x00A0, 5, &d).good());
    EXPECT_EQ(d[4], 2);  // warming up
    ASSERT_TRUE(h.read(0x00A0, 5, &d).good());
    EXPECT_EQ(d[4], 1);
}

TEST_F(SimUsb, ButtonReportOnTheInterruptEndpoint) {
    emu::UsbAddress at;
    emu::zod::ScannerDevice& dev = attach(Zod50Options{}, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    uint8_t report[8] = {};
    // Starts at -1 so that the 0 expected after the time-out must have been written by the call.
    int got = -1;
    EXPECT_EQ(c.readButtons(report, &got), LIBUSB_ERROR_TIMEOUT);  // nothing pressed
    EXPECT_EQ(got, 0);
    dev.pressButton(3);
    // The press comes before the read, so the report is already waiting and the short time-out is
    // no risk.
    ASSERT_EQ(c.readButtons(report, &got), 0);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(report[0], 1);
    EXPECT_EQ(report[1], 3);
}

TEST_F(SimUsb, StatusReadWithoutACommandStalls) {
    emu::UsbAddress at;
    emu::zod::ScannerDevice& dev = attach(Zod50Options{}, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    uint8_t buf[3];
    int t = 0;
    // A stall shows up in libusb as a pipe error. The device also notes one violation, as the host
    // asked for a status that no command had earned.
    EXPECT_EQ(c.rawBulkIn(buf, 3, &t), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(dev.violations().size(), 1u);
    // A stalled endpoint stays halted until it is cleared. Without this the bulk reads of the next
    // exchange would fail too.
    c.clearHalt();
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    EXPECT_TRUE(h.read(0x00A0, 5, &d).good());
}

TEST_F(SimUsb, DisconnectAfterTransfersFailsWithNoDevice) {
    Zod50Options o;
    // Reading five bytes takes a block, the data and the status, three transfers in all. Two reads
    // use up the six, and the third one fails.
    o.faults.disconnectAfterTransfers = 6;  // two exchanges of command, data, status
    emu::UsbAddress at;
    attach(o, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    EXPECT_TRUE(h.read(0x00A0, 5, &d).good());
    EXPECT_TRUE(h.read(0x00A0, 5, &d).good());
    EXPECT_FALSE(h.read(0x00A0, 5, &d).transferOk);
    EXPECT_EQ(c.lastError(), LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(SimUsb, DelayPerTransferSlowsTheDevice) {
    Zod50Options o;
    o.faults.delayPerTransferMs = 40;
    emu::UsbAddress at;
    attach(o, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    // The steady clock cannot be set back or forward during the measurement. There is no upper
    // bound, because a busy machine may take longer.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.read(0x00A0, 5, &d).good());
    auto took = std::chrono::steady_clock::now() - start;
    // Three transfers, each answered no earlier than the delay.
    EXPECT_GE(took, std::chrono::milliseconds(120));
}

// How many devices a libusb context sees now. The list has to be freed even when it is empty; a
// negative result is an error code.
int listed(libusb_context* ctx) {
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_free_device_list(list, 1);
    return int(n);
}

// Hot-plug: libusb learns of devices plugged in and out after it started.
TEST_F(SimUsb, PlugAndUnplugAfterLibusbStarted) {
    // Made before the device is plugged in, so libusb starts with an empty bus and has to learn of
    // the change from events.
    UsbClient c;
    ASSERT_EQ(listed(c.context()), 0);
    emu::UsbAddress at;
    attach(Zod50Options{}, &at);
    // libusb handles plug events on a thread of its own, so the count changes some time after the
    // call. This polls every 10 ms for up to about two seconds and returns the count it sees last,
    // which makes a failure print the actual number.
    auto waitFor = [&](int n) {
        for (int i = 0; i < 200 && listed(c.context()) != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return listed(c.context());
    };
    EXPECT_EQ(waitFor(1), 1);
    sim->removeUsbDevice(at);
    EXPECT_EQ(waitFor(0), 0);
}

TEST_F(SimUsb, UnpluggedDeviceFails) {
    emu::UsbAddress at;
    attach(Zod50Options{}, &at);
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    // Pulled out while the client still has it open and claimed. The handle stays valid for
    // libusb, so the transfer below fails in an orderly way and the client can still close it.
    sim->removeUsbDevice(at);
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    EXPECT_FALSE(h.read(0x00A0, 5, &d).transferOk);
}

}  // namespace
