// Whole jobs against one emulated ZOD50 through the real libusb: plug the
// device, start the driver, open it with a request, run a job page by page
// with a KsJobClient and look at the commands the device saw.
#ifndef KS_TESTS_JOB_ZOD50_JOB_FIXTURE_H
#define KS_TESTS_JOB_ZOD50_JOB_FIXTURE_H

#include <gtest/gtest.h>


#include <cstring>
#include <memory>
#include <vector>

#include "zod50/inquiry_profile.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "thread_count.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "interface/driver_state.h"
#include "registry/scanner_item.h"
#include "registry/scanner_manager.h"
#include "model/scanner.h"
#include "pages/pixel_formatter.h"
#include "zod50/protocol_trace.h"
#include "zod50/scan_window.h"
#include "simulator.h"
#include "pages/test_page.h"
#include "zod50/zod50_usb_model.h"

// Whether a page's status list holds `code`.
inline bool Contains(const std::vector<int64_t>& v, int64_t code)
{
    for (int64_t c : v)
        if (c == code)
            return true;
    return false;
}

// The emulator's own rendering of one side of a sheet at `res`, as its pixel
// formatter turns it into raw data for a window of that many pixels.
inline std::vector<uint8_t> RenderedSide(const emu::zod::Zod50Options& o, unsigned sheet, int side, bool colour,
                                         uint16_t res, uint32_t pixels, uint32_t lines)
{
    emu::zod::TestPage page(o.sheetWidth, o.sheetLength, o.paperColour, o.printedBothSides);
    emu::zod::RenderRequest req;
    req.xRes = req.yRes = res;
    req.pixels = pixels;
    req.lines = lines;
    emu::zod::InquiryProfile::builtinZod50().backgroundColour(side, req.outside);
    std::vector<uint8_t> rgb(size_t(pixels) * lines * 3);
    page.render(sheet, side, req, rgb.data());
    emu::zod::ScanWindow w;
    w.xRes = w.yRes = res;
    w.pixelNum = pixels;
    w.lineNum = lines;
    w.bytesPerLine = pixels * (colour ? 3 : 1);
    w.imageType = colour ? 0x80 : 0x10;
    emu::zod::PixelFormatter f(w, emu::zod::GammaTables());
    return f.raw(std::move(rgb), pixels, lines);
}

// A page's lines of `from` bytes, each cut to `keep` bytes and followed by
// `pad` zero bytes: what a width stage makes of the device's lines.
inline std::vector<uint8_t> Reshape(const std::vector<uint8_t>& page, size_t from, size_t keep, size_t pad)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + from <= page.size(); at += from) {
        out.insert(out.end(), page.begin() + long(at), page.begin() + long(at + keep));
        out.insert(out.end(), pad, 0);
    }
    return out;
}

// A raw feeder request (front side) for a sheet of `width` x `length`
// (1/300 inch) at `res`, grey 8 bit or colour 24 bit; tests change the
// fields they vary.
inline SCANPARAMETER_VER200 RawSheetRequest(uint32_t width, uint32_t length, uint16_t res, bool colour)
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = sizeof(p);
    p.BaseRes = 300;
    p.Width = width;
    p.Length = length;
    p.XRes = p.YRes = res;
    p.PixelNum = width * res / 300;
    p.LineNum = length * res / 300;
    p.BitsPerPixel = colour ? 24 : 8;
    p.BytesPerLine = p.PixelNum * p.BitsPerPixel / 8;
    p.ScanMode = colour ? 4 : 2;
    p.ScanMethod = 1;
    return p;
}

// A grey device JPEG request (front side) for the same sheet, in whole
// JPEG blocks and the device's pixel boundary at any resolution.
inline SCANPARAMETER_VER200 GreyJpegSheetRequest(uint32_t width, uint32_t length, uint16_t res, uint16_t compression)
{
    SCANPARAMETER_VER200 p = RawSheetRequest(width, length, res, false);
    p.ScanMode = 0x06000002;
    p.Compression = compression;
    p.PixelNum = p.PixelNum / 32 * 32;
    p.LineNum = p.LineNum / 16 * 16;
    p.BytesPerLine = p.PixelNum;
    return p;
}

// A feeder of `sheets` generated sheets of `width` x `length`.
inline emu::zod::Zod50Options SheetOptions(unsigned sheets, uint32_t width, uint32_t length)
{
    emu::zod::Zod50Options o;
    o.sheets = sheets;
    o.sheetWidth = width;
    o.sheetLength = length;
    return o;
}

// Pages of a job, each gathered from its pieces, until KSStartScan refuses
// or a page brings no data; the job is then stopped.
inline std::vector<ClientPage> RunPieceJob(KsJobClient& client, size_t limit = 16)
{
    client.Attach();
    EXPECT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    std::vector<ClientPage> pages;
    while (pages.size() < limit) {
        ClientPage page;
        ScanWholePage(client, &page);
        pages.push_back(page);
        if (page.startResult != 0 || page.bytes.empty())
            break;
    }
    const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
    EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
    return pages;
}

// Every sheet of the feeder came as its own page (a page a side in
// duplex), byte for byte with an end of page, and then the empty feeder.
inline void ExpectEverySheetAPage(const std::vector<ClientPage>& pages, const emu::zod::Zod50Options& o,
                                  unsigned sheets, bool duplex, bool colour, uint16_t res, uint32_t pixels,
                                  uint32_t lines)
{
    const size_t sides = duplex ? 2 : 1;
    ASSERT_EQ(pages.size(), sheets * sides + 1);
    for (size_t i = 0; i < sheets * sides; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(Contains(pages[i].statuses, -2022));
        const std::vector<uint8_t> want =
            RenderedSide(o, unsigned(i / sides + 1), int(i % sides), colour, res, pixels, lines);
        EXPECT_EQ(pages[i].bytes.size(), want.size());
        EXPECT_TRUE(pages[i].bytes == want);
        EXPECT_EQ(+pages[i].info.Height, lines);
    }
    // After the last sheet: refused, or (after an end of scan, which is
    // followed by no feeder check) a page that reports the empty feeder.
    const ClientPage& after = pages.back();
    EXPECT_TRUE(after.startResult == -2015 || Contains(after.statuses, -2015)) << after.startResult;
    EXPECT_TRUE(after.bytes.empty());
}

class Zod50JobFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
    }
    void TearDown() override
    {
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        if (device != nullptr)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        sim.reset();
    }

    // The trace starts empty after the request is set.
    void OpenWith(const emu::zod::Zod50Options& o, SCANPARAMETER_VER200 p)
    {
        auto model = emu::makeZod50(o);
        device = &model->device();
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        sim->addUsbDevice(std::move(model));
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        if (modelFactory != nullptr)
            ServeWithModel(modelFactory);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
        trace->clear();
        threadsBefore = ThreadCount();
    }

    // Ends the driver and unplugs the device, for a table row of its own.
    void Replug()
    {
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        if (device != nullptr)
            EXPECT_TRUE(device->violations().empty());
        device = nullptr;
        sim.reset();
        sim = std::make_unique<emu::Simulator>();
    }

    // Pages until KSStartScan refuses (or `limit` pages).
    std::vector<ClientPage> RunJob(KsJobClient& client, size_t limit = 16)
    {
        client.Attach();
        EXPECT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        std::vector<ClientPage> pages;
        while (pages.size() < limit) {
            pages.emplace_back();
            if (!client.ScanPage(&pages.back()))
                break;
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        return pages;
    }

    // Commands the device saw with this opcode (and link byte, when >= 0)
    // in its jobs: the release of the unit that the process's first job
    // sends before its reservation, for what an earlier host may have left
    // reserved, is counted by LeftJobReleases.
    size_t Count(uint8_t opcode, int byte11 = -1) const
    {
        size_t n = 0;
        bool reserved = false;
        for (const emu::TraceEntry& e : trace->entries()) {
            const bool unitRelease = e.block[0] == 0xE7 && e.block[11] == 2;
            if (e.block[0] == 0xE6 && e.block[11] == 2)
                reserved = true;
            if (unitRelease && !reserved)
                continue;
            if (e.block[0] == opcode && (byte11 < 0 || e.block[11] == byte11))
                ++n;
        }
        return n;
    }

    // Releases of the unit before the first reservation.
    size_t LeftJobReleases() const
    {
        size_t n = 0;
        for (const emu::TraceEntry& e : trace->entries()) {
            if (e.block[0] == 0xE6 && e.block[11] == 2)
                break;
            if (e.block[0] == 0xE7 && e.block[11] == 2)
                ++n;
        }
        return n;
    }

    // The device table serves the emulated device with the ZOD50 class; a
    // test of another class's behaviour over the same device puts that
    // class in the record before the device is opened, as a table row
    // naming it would.
    void ServeWithModel(CScanner* (*factory)())
    {
        CScannerManagerScannerItem* item = pManager != nullptr ? pManager->FirstItem() : nullptr;
        ASSERT_NE(item, nullptr) << "no device record";
        delete item->pScanner;
        item->pScanner = factory();
    }

    CScanner* (*modelFactory)() = nullptr;
    std::unique_ptr<emu::Simulator> sim;
    emu::zod::ScannerDevice* device = nullptr;
    std::shared_ptr<emu::ProtocolTrace> trace;
    DWORD handle = 0;
    int threadsBefore = 0;
};

#endif
