// However the device ends a side (end of page, end of data, end of scan, or
// end of data inside a raw side and then the rest of it) and in whichever
// duplex transfer mode it hands the sides out, every side of every sheet
// reaches the application through the job and page calls as its own whole
// page with an end of page: device JPEG pages decoded here and held
// against the same tray's pages in mode 6 with end of page (which are held
// against the emulator's rendering), raw pages against the rendering
// itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stages/jpeg_job_fixture.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"

namespace {

constexpr uint32_t kSheetWidth = 600, kSheetLength = 900;
constexpr uint16_t kRes = 100;
constexpr unsigned kSheets = 2;
constexpr uint32_t kEofLines = 40;

using Report = emu::zod::PageEndReport;

struct Case {
    bool jpeg;
    int mode;
    Report report;
    bool eofLines;  // raw: an end of data after kEofLines lines of the side, then the rest
    // Page by page (CtrlMode bit 0), and at most one page in the front
    // device pipe (cache mode 1): the device reader feeds a sheet only when
    // its page is asked for.
    bool pageByPage = false;
};

std::string Name(const Case& c)
{
    const char* r[] = {"eop", "eod", "eos"};
    return std::string(c.jpeg ? "jpeg" : "raw") + " mode " + std::to_string(c.mode) + " " +
           (c.eofLines ? "eof_lines" : r[int(c.report)]) + (c.pageByPage ? " page by page" : "");
}

// Every mode with every report; end of data inside a side where the device
// makes one (raw sides read on their own or de-multiplexed).
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (bool jpeg : {true, false})
        for (int mode = 0; mode <= 7; ++mode) {
            for (Report r : {Report::EndOfPage, Report::EndOfData, Report::EndOfScan})
                cases.push_back({jpeg, mode, r, false});
            if (!jpeg && mode != 0 && mode != 6)
                cases.push_back({jpeg, mode, Report::EndOfPage, true});
            cases.push_back({jpeg, mode, Report::EndOfPage, false, true});
            cases.push_back({jpeg, mode, Report::EndOfData, false, true});
        }
    return cases;
}

// A page as the user sees it, and the height KSRequestImageInfo gave it
// (the pieces' heights added up).
struct Seen {
    bool ok = false;
    std::string why;
    uint32_t width = 0, height = 0, reportedHeight = 0;
    std::vector<uint8_t> pixels;
};

class PageEndModes : public Zod50JobFixture {
protected:
    static SCANPARAMETER_VER200 Request(const Case& c)
    {
        SCANPARAMETER_VER200 p = Request(c.jpeg);
        if (c.pageByPage) {
            p.CtrlMode |= 1;
            p.CacheMode = 1;
            p.CacheSize = 1;
        }
        return p;
    }

    static SCANPARAMETER_VER200 Request(bool jpeg)
    {
        if (!jpeg) {
            SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, false);
            p.ScanMethod = 4;
            return p;
        }
        // Longer than the sheet, as a frontend asks: the device ends the page.
        SCANPARAMETER_VER200 p = GreyJpegSheetRequest(kSheetWidth, kSheetLength + 300, kRes, 0x84);
        p.ScanMethod = 4;
        return p;
    }

    static emu::zod::Zod50Options Options(const Case& c)
    {
        emu::zod::Zod50Options o = SheetOptions(kSheets, kSheetWidth, kSheetLength);
        o.duplexMode = c.mode;
        o.pageEnd = c.report;
        if (c.eofLines) {
            o.endOfFileLines = kEofLines;
            o.rearEndOfFileLines = kEofLines;
        }
        return o;
    }

    Seen Look(const Case& c, const ClientPage& page) const
    {
        Seen s;
        s.reportedHeight = page.info.Height;
        if (c.jpeg) {
            jpegjob::Image img = jpegjob::DecodeWithLibjpeg(page.bytes);
            s.ok = img.width != 0 && img.warnings == 0;
            if (!s.ok)
                s.why = img.width == 0 ? "refused by libjpeg" : std::to_string(img.warnings) + " libjpeg warnings";
            s.width = img.width;
            s.height = img.height;
            s.pixels = std::move(img.pixels);
            return s;
        }
        const SCANPARAMETER_VER200 p = Request(false);
        s.ok = page.bytes.size() == size_t(p.BytesPerLine) * p.LineNum;
        if (!s.ok)
            s.why = std::to_string(page.bytes.size()) + " bytes";
        s.width = p.PixelNum;
        s.height = p.LineNum;
        s.pixels = page.bytes;
        return s;
    }

    // One job on a device of its own: the pages it delivered, each checked
    // for a normal end.
    std::vector<Seen> Run(const Case& c)
    {
        const emu::zod::Zod50Options o = Options(c);
        OpenWith(o, Request(c));
        KsJobClient client(handle);
        client.blockSize = 0;
        const std::vector<ClientPage> pages = RunPieceJob(client);
        std::vector<Seen> seen;
        for (const ClientPage& page : pages) {
            if (page.bytes.empty() && (page.startResult != 0 || Contains(page.statuses, -2015)))
                break;  // the empty feeder
            SCOPED_TRACE("page " + std::to_string(seen.size() + 1));
            EXPECT_EQ(page.startResult, 0);
            EXPECT_EQ(page.stopResult, 0);
            EXPECT_TRUE(Contains(page.statuses, -2022));
            for (int64_t code : page.statuses)
                EXPECT_TRUE(code == -2022 || code == -2038 || code == -2045) << code;
            seen.push_back(Look(c, page));
        }
        EXPECT_EQ(device->sheetsLeft(), 0u);
        Replug();
        return seen;
    }

    std::vector<uint8_t> Rendered(unsigned sheet, int side, bool jpeg) const
    {
        const SCANPARAMETER_VER200 p = Request(jpeg);
        const uint32_t lines = jpeg ? kSheetLength * kRes / 300 : p.LineNum;
        return RenderedSide(SheetOptions(kSheets, kSheetWidth, kSheetLength), sheet, side, false, kRes, p.PixelNum,
                            lines);
    }
};

TEST_F(PageEndModes, EverySideIsAWholePageInEveryModeAndReport)
{
    Watchdog dog(1500, "page end modes");
    // The device JPEG reference: mode 6 with end of page, each side near the
    // emulator's rendering.
    const Case reference{true, 6, Report::EndOfPage, false};
    const std::vector<Seen> jpegPages = Run(reference);
    ASSERT_EQ(jpegPages.size(), 2 * kSheets);
    for (size_t i = 0; i < jpegPages.size(); ++i) {
        SCOPED_TRACE("reference page " + std::to_string(i + 1));
        ASSERT_TRUE(jpegPages[i].ok) << jpegPages[i].why;
        EXPECT_EQ(jpegPages[i].reportedHeight, jpegPages[i].height);
        EXPECT_LT(jpegjob::MeanError(jpegPages[i].pixels, Rendered(unsigned(i / 2 + 1), int(i % 2), true)), 5.0);
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Name(c));
        const std::vector<Seen> pages = Run(c);
        EXPECT_EQ(pages.size(), 2 * kSheets);
        for (size_t i = 0; i < pages.size() && i < 2 * kSheets; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            EXPECT_TRUE(pages[i].ok) << pages[i].why;
            EXPECT_EQ(pages[i].reportedHeight, pages[i].height);
            if (c.jpeg) {
                EXPECT_EQ(pages[i].width, jpegPages[i].width);
                EXPECT_EQ(pages[i].height, jpegPages[i].height);
                EXPECT_TRUE(pages[i].pixels == jpegPages[i].pixels)
                    << "mean difference " << jpegjob::MeanError(pages[i].pixels, jpegPages[i].pixels);
            } else {
                EXPECT_TRUE(pages[i].pixels == Rendered(unsigned(i / 2 + 1), int(i % 2), false));
            }
        }
    }
}

}  // namespace
