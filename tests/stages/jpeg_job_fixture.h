// Whole device-JPEG jobs through the driver's job and page calls, the real
// libusb and the emulated ZOD50: the request, the emulator's own rendering
// of a side, and the page JPEGs decoded with libjpeg-turbo for comparison.
#ifndef KS_TEST_STAGES_JPEG_JOB_FIXTURE_H
#define KS_TEST_STAGES_JPEG_JOB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "../job/watchdog.h"
#include "../job/zod50_job_fixture.h"
#include "interface/driver_state.h"
#include "registry/scanner_item.h"

namespace jpegjob {

constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600;   // 2 inch
constexpr uint32_t kSheetLength = 900;  // 3 inch
constexpr uint32_t kPixels = kSheetWidth * kRes / 300;
constexpr uint32_t kLines = kSheetLength * kRes / 300;

struct Image {
    uint32_t width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
    long warnings = 0;  // corrupt data ("bad Huffman code", ...) is only a warning to libjpeg
};

// libjpeg-turbo's reading of a page; an empty image when it refuses it.
inline Image DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg)
{
    Image out;
    if (jpeg.size() < 4)
        return out;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    struct Failed {};
    err.error_exit = [](j_common_ptr) { throw Failed{}; };
    err.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&d);
    try {
        jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        out.width = d.output_width;
        out.height = d.output_height;
        out.components = static_cast<uint32_t>(d.output_components);
        out.pixels.resize(size_t(out.width) * out.height * out.components);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.pixels.data() + size_t(d.output_scanline) * out.width * out.components;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        out.warnings = err.num_warnings;
    } catch (const Failed&) {
        out = Image{};
    }
    jpeg_destroy_decompress(&d);
    return out;
}

// Mean absolute difference per sample; a large number when the sizes differ.
inline double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += static_cast<uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
    return double(sum) / double(a.size());
}

struct Job {
    bool colour = true;
    uint16_t method = 1;     // 1 feeder front, 4 duplex
    uint32_t pad = 0;        // bytes the application adds to every line: a width stage
    int duplexMode = -1;     // the emulator's choice when negative
    unsigned sheets = 2;
    uint32_t ext0 = 0;       // ExtParam0: bits 4-5 make a multi-feed an error
};

class JpegJob : public Zod50JobFixture {
protected:
    static SCANPARAMETER_VER200 Request(const Job& j)
    {
        SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, j.colour);
        p.BytesPerLine += j.pad;
        p.ScanMode = j.colour ? 0x03000004 : 0x06000002;
        p.ScanMethod = j.method;
        p.ExtParam0 = j.ext0;
        return p;
    }

    // The device with its options and faults, the driver started, the
    // device opened and the job's request set.
    void Open(const Job& j, void (*faults)(emu::zod::Zod50Options&) = nullptr)
    {
        job = j;
        options = SheetOptions(j.sheets, kSheetWidth, kSheetLength);
        options.duplexMode = j.duplexMode;
        if (faults != nullptr)
            faults(options);
        OpenWith(options, Request(j));
    }

    // The thread plan of the job that ran last.
    uint32_t Plan()
    {
        CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
        return item != nullptr ? item->Job.dwThreadPlan : 0;
    }

    // The emulator's rendering of one side: RGB or grey samples without
    // line padding, as the device encodes them.
    std::vector<uint8_t> ExpectedSide(unsigned sheet, int side) const
    {
        return RenderedSide(options, sheet, side, job.colour, kRes, kPixels, kLines);
    }

    // A delivered page is one JPEG of the page's size whose pixels are the
    // emulator's side within JPEG error.
    void ExpectPage(const ClientPage& page, unsigned sheet, int side) const
    {
        const Image img = DecodeWithLibjpeg(page.bytes);
        ASSERT_EQ(img.width, kPixels) << page.bytes.size() << " bytes";
        ASSERT_EQ(img.height, kLines);
        ASSERT_EQ(img.components, job.colour ? 3u : 1u);
        // A page encoded twice (device, then after the chain) with 4:2:0
        // chroma may shift a flat colour by a few levels; misplaced lines or
        // pixels give errors of ten and more.
        const double own = MeanError(img.pixels, ExpectedSide(sheet, side));
        EXPECT_LT(own, 5.0);
        // The sides of a job differ only where they are printed: the page
        // must be nearer its own side than any other side of the job.
        for (unsigned other = 1; other <= job.sheets; ++other)
            for (int s = 0; s < (job.method == 4 ? 2 : 1); ++s)
                if (other != sheet || s != side)
                    EXPECT_LT(own, MeanError(img.pixels, ExpectedSide(other, s))) << "sheet " << other << " side " << s;
        EXPECT_EQ(+page.info.ImageSize, page.bytes.size());
        EXPECT_EQ(+page.info.Width, kPixels);
        EXPECT_EQ(+page.info.Height, kLines);
        EXPECT_TRUE(Contains(page.statuses, -2022));
    }

    emu::zod::Zod50Options options;
    Job job;
};

}  // namespace jpegjob

#endif
