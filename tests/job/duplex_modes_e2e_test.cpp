// Every duplex transfer mode of the emulated ZOD50 must give the user the
// same pages: whole jobs of several sheets through the driver's job and
// page calls and the real libusb, raw and device JPEG, each page decoded
// here (a JPEG page with any libjpeg warning counts as damaged) and held
// against the same page of the lockstep mode (0), which itself is held
// against the emulator's rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stages/jpeg_job_fixture.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"

namespace {

// A letter sheet: long enough that a mode-2 page ends inside a read with
// a real carry-over of the next sheet's head behind it.
constexpr uint32_t kSheetWidth = 2550, kSheetLength = 3300;
constexpr unsigned kSheets = 3;

struct Format {
    const char* name;
    bool jpeg;
    bool colour;
    uint16_t res;
};

using jpegjob::MeanError;

// A page as the user sees it: its samples, and whether it decoded whole.
struct Decoded {
    bool ok = false;
    std::string why;
    uint32_t width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
};

// A JPEG page with any libjpeg warning counts as damaged.
Decoded DecodeStrict(const std::vector<uint8_t>& jpeg)
{
    jpegjob::Image img = jpegjob::DecodeWithLibjpeg(jpeg);
    Decoded out;
    out.ok = img.width != 0 && img.warnings == 0;
    if (!out.ok)
        out.why = img.width == 0 ? "refused by libjpeg" : std::to_string(img.warnings) + " libjpeg warnings";
    out.width = img.width;
    out.height = img.height;
    out.components = img.components;
    out.pixels = std::move(img.pixels);
    return out;
}

// The pages of one job as the user sees them: decoded samples.
struct JobPages {
    std::vector<Decoded> pages;
    size_t delivered = 0;
};

class DuplexModes : public Zod50JobFixture, public ::testing::WithParamInterface<Format> {
protected:
    SCANPARAMETER_VER200 Request() const
    {
        const Format& f = GetParam();
        SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, f.res, f.colour);
        p.ScanMethod = 4;
        // The device's pixel boundary; whole JPEG blocks, as the backend
        // asks for them.
        p.PixelNum = p.PixelNum / 16 * 16;
        p.BytesPerLine = p.PixelNum * (f.colour ? 3 : 1);
        if (f.jpeg) {
            p.LineNum = p.LineNum / 16 * 16;
            p.ScanMode = f.colour ? 0x05000004 : 0x06000002;
        }
        return p;
    }

    JobPages Run(int mode)
    {
        options = SheetOptions(kSheets, kSheetWidth, kSheetLength);
        options.duplexMode = mode;
        OpenWith(options, Request());
        KsJobClient client(handle);
        std::vector<ClientPage> got = RunJob(client);
        JobPages job;
        for (const ClientPage& page : got) {
            if (page.bytes.empty())
                continue;
            ++job.delivered;
            EXPECT_EQ(page.stopResult, 0) << "page " << job.delivered;
            EXPECT_TRUE(Contains(page.statuses, -2022)) << "page " << job.delivered;
            job.pages.push_back(Decode(page));
        }
        // The next job on a device of its own.
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        if (!device->violations().empty())
            ADD_FAILURE() << device->violations().front();
        device = nullptr;
        sim.reset();
        sim = std::make_unique<emu::Simulator>();
        return job;
    }

    Decoded Decode(const ClientPage& page) const
    {
        if (GetParam().jpeg)
            return DecodeStrict(page.bytes);
        const SCANPARAMETER_VER200 p = Request();
        Decoded raw;
        raw.ok = page.bytes.size() == size_t(p.BytesPerLine) * p.LineNum;
        if (!raw.ok)
            raw.why = std::to_string(page.bytes.size()) + " bytes";
        raw.width = p.PixelNum;
        raw.height = p.LineNum;
        raw.components = GetParam().colour ? 3 : 1;
        raw.pixels = page.bytes;
        return raw;
    }

    std::vector<uint8_t> Rendered(unsigned sheet, int side) const
    {
        const SCANPARAMETER_VER200 p = Request();
        return RenderedSide(options, sheet, side, GetParam().colour, GetParam().res, p.PixelNum, p.LineNum);
    }

    emu::zod::Zod50Options options;
};

TEST_P(DuplexModes, EveryModeGivesTheLockstepPages)
{
    Watchdog dog(800, "duplex modes");
    const Format& f = GetParam();
    const SCANPARAMETER_VER200 p = Request();
    // The lockstep job: every side decodes whole and is the emulator's side.
    const JobPages lockstep = Run(0);
    ASSERT_EQ(lockstep.delivered, 2 * kSheets);
    for (size_t i = 0; i < lockstep.pages.size(); ++i) {
        SCOPED_TRACE("mode 0 page " + std::to_string(i + 1));
        const Decoded& page = lockstep.pages[i];
        ASSERT_TRUE(page.ok) << page.why;
        ASSERT_EQ(page.width, p.PixelNum);
        ASSERT_EQ(page.height, p.LineNum);
        const std::vector<uint8_t> want = Rendered(unsigned(i / 2 + 1), int(i % 2));
        if (f.jpeg)
            EXPECT_LT(MeanError(page.pixels, want), 5.0);
        else
            EXPECT_TRUE(page.pixels == want);
    }
    for (int mode : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const JobPages job = Run(mode);
        ASSERT_EQ(job.delivered, lockstep.delivered);
        for (size_t i = 0; i < job.pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const Decoded& page = job.pages[i];
            EXPECT_TRUE(page.ok) << page.why;
            EXPECT_EQ(page.width, lockstep.pages[i].width);
            EXPECT_EQ(page.height, lockstep.pages[i].height);
            EXPECT_TRUE(page.pixels == lockstep.pages[i].pixels)
                << "mean difference " << MeanError(page.pixels, lockstep.pages[i].pixels);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DuplexModes,
                         ::testing::Values(Format{"RawGrey100", false, false, 100},
                                           Format{"JpegGrey100", true, false, 100},
                                           Format{"JpegColour300", true, true, 300}),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

}  // namespace
