// A multi-feed on the second of four sheets, through the real libusb against
// the emulated ZOD50, for every reaction the job asks for in ExtParam0 bits
// 4-5 (0 go on, 1 stop and eject the page, 2 stop, 3 as 0 on the device and
// an error on the host), in simplex and in the duplex transfer modes the
// emulator offers, reported on the sheet's first read, at its page end or
// by the release that ends its page cycle.
// Each row says which page carries the multi-feed and how, whether the job
// goes on, that the unit is released once, that no thread is left and that
// the next job scans.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr int64_t kMultiFeed = -3101, kEndOfPage = -2022;
constexpr uint8_t kReserve = 0xE6, kRelease = 0xE7;
// Pages of several reads each, so that a report on the first read is not
// the one that ends the page.
constexpr uint32_t kWidth = 2400, kLength = 3000;
constexpr uint16_t kRes = 100;
constexpr size_t kPageBytes = size_t(kWidth * kRes / 300) * (kLength * kRes / 300);
constexpr unsigned kSheets = 4, kMultiFeedSheet = 2, kJobSheets = 3;

// How a page shows the multi-feed.
enum class Shown {
    None,     // not at all
    Message,  // in a status list of a page delivered whole
    Status,   // in the status list that ends a page cut short
};

struct Expect {
    size_t pages;      // pages the job delivers before it ends
    Shown front, rear;  // the multi-feed sheet's sides
    long frontStop, rearStop;
    bool whole = false;  // the multi-feed sheet's pages are delivered whole
    // The unit is released at the multi-feed sheet's front page end, before
    // its rear page; otherwise at the job's end.
    bool earlyRelease = false;
};

struct Row {
    const char* name;
    uint16_t method;  // 1 simplex, 4 duplex
    int duplexMode;   // the device's transfer mode (-1: its default)
    uint32_t reaction;
    emu::zod::MultifeedReport report;
    Expect expect;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

SCANPARAMETER_VER200 Request(uint16_t method, uint32_t reaction, uint16_t sheets)
{
    SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false);
    p.ScanMethod = method;
    p.ExtParam0 = reaction << 4;
    p.JobPages = uint16_t(sheets * (method == 4 ? 2 : 1));
    return p;
}

Shown ShownOn(const ClientPage& page)
{
    if (!Contains(page.statuses, kMultiFeed))
        return Shown::None;
    return page.bytes.size() == kPageBytes && Contains(page.statuses, kEndOfPage) ? Shown::Message : Shown::Status;
}

std::string Describe(const ClientPage& p)
{
    std::string s = "start " + std::to_string(p.startResult) + " bytes " + std::to_string(p.bytes.size()) + " stop " +
                    std::to_string(p.stopResult) + " codes";
    for (int64_t c : p.statuses)
        s += " " + std::to_string(c);
    return s;
}

class Multifeed : public Zod50JobFixture, public ::testing::WithParamInterface<Row> {};

const char* ShownName(Shown s)
{
    return s == Shown::None ? "none" : s == Shown::Message ? "message" : "status";
}

TEST_P(Multifeed, ReactionDecidesWhichPageCarriesItAndWhetherTheJobGoesOn)
{
    const Row& row = GetParam();
    Watchdog dog(240, row.name);
    emu::zod::Zod50Options o = SheetOptions(kSheets, kWidth, kLength);
    o.duplexMode = row.duplexMode;
    o.faults.multifeedAtSheet = kMultiFeedSheet;
    o.faults.multifeedReport = row.report;
    OpenWith(o, Request(row.method, row.reaction, kJobSheets));
    const size_t sides = row.method == 4 ? 2 : 1;
    KsJobClient client(handle);
    client.multifeedIsMessage = row.reaction == 0;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    std::vector<ClientPage> pages(row.expect.pages);
    const size_t releasePage = row.expect.earlyRelease ? (kMultiFeedSheet - 1) * sides : pages.size() - 1;
    for (size_t i = 0; i < pages.size(); ++i) {
        client.ScanPage(&pages[i]);
        EXPECT_EQ(Count(kRelease, 2), i < releasePage ? 0u : 1u) << "after page " << i;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i) + ": " + Describe(pages[i]));
        const ClientPage& page = pages[i];
        EXPECT_EQ(page.startResult, 0);
        const bool rear = i % sides == 1;
        if (i / sides + 1 != kMultiFeedSheet) {
            EXPECT_EQ(ShownOn(page), Shown::None);
            EXPECT_EQ(page.bytes.size(), kPageBytes);
            EXPECT_EQ(page.stopResult, 0);
            continue;
        }
        const Shown shown = rear ? row.expect.rear : row.expect.front;
        EXPECT_EQ(ShownOn(page), shown) << ShownName(ShownOn(page)) << ", not " << ShownName(shown);
        EXPECT_EQ(page.stopResult, rear ? row.expect.rearStop : row.expect.frontStop);
        if (row.expect.whole)
            EXPECT_EQ(page.bytes.size(), kPageBytes);
    }
    EXPECT_EQ(Count(kReserve, 2), 1u) << "one job";
    EXPECT_EQ(Count(kRelease, 2), 1u) << "the job has ended and released the unit";
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u) << "released once";
    EXPECT_EQ(ThreadCount(), threadsBefore);

    // The next job scans a sheet whole.
    SCANPARAMETER_VER200 next = Request(row.method, row.reaction, 1);
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &next), 0);
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    for (size_t side = 0; side < sides; ++side) {
        SCOPED_TRACE("next job, side " + std::to_string(side));
        ClientPage page;
        ASSERT_TRUE(client.ScanPage(&page));
        EXPECT_EQ(page.bytes.size(), kPageBytes);
        EXPECT_EQ(page.stopResult, 0);
        EXPECT_EQ(ShownOn(page), Shown::None);
    }
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
    EXPECT_EQ(Count(kRelease, 2), 2u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

using emu::zod::MultifeedReport;
constexpr MultifeedReport kFirstRead = MultifeedReport::Chunk, kPageEnd = MultifeedReport::PageEnd,
                          kAtRelease = MultifeedReport::Release;

// Simplex: a message rides with its page and the job goes on; an error
// ends the page and the job. A message that the page's own packets carried
// is reported by the page, not again by KSStopScan.
const Expect kSimplexMessage{kJobSheets, Shown::Message, Shown::None, 0, 0};
const Expect kSimplexError{kMultiFeedSheet, Shown::Status, Shown::None, kMultiFeed, 0};
// Duplex, reaction 0: the front page carries the message, the rear is clean.
const Expect kDuplexMessage{2 * kJobSheets, Shown::Message, Shown::None, 0, 0};
// Duplex, stop and eject: the front page ends with the status and reports
// it as a message; the rear page is delivered and ends the job with it.
const Expect kDuplexEject{2 * kMultiFeedSheet, Shown::Status, Shown::None, kMultiFeed, kMultiFeed, false, true};
// Duplex, stop: the front page fails and ends the job.
const Expect kDuplexStop{2 * kMultiFeedSheet - 1, Shown::Status, Shown::None, kMultiFeed, 0};

#define KS_ROWS(prefix, method, mode, message, eject, stop)                      \
    Row{prefix "_go_on_first_read", method, mode, 0, kFirstRead, message},       \
        Row{prefix "_go_on_page_end", method, mode, 0, kPageEnd, message},       \
        Row{prefix "_eject_first_read", method, mode, 1, kFirstRead, eject},     \
        Row{prefix "_eject_page_end", method, mode, 1, kPageEnd, eject},         \
        Row{prefix "_stop_first_read", method, mode, 2, kFirstRead, stop},       \
        Row{prefix "_stop_page_end", method, mode, 2, kPageEnd, stop},           \
        Row{prefix "_host_error_first_read", method, mode, 3, kFirstRead, stop}, \
        Row{prefix "_host_error_page_end", method, mode, 3, kPageEnd, stop}

// Reported by the release that ends the sheet's page cycle: the pages are
// whole and the multi-feed reaches only the page end. As a message it is
// KSStopScan's answer for the front page; as an error it ends the job as
// one found in the page does.
#define KS_RELEASE_ROWS(prefix, method, mode, message, eject, stop)       \
    Row{prefix "_go_on_release", method, mode, 0, kAtRelease, message},   \
        Row{prefix "_eject_release", method, mode, 1, kAtRelease, eject}, \
        Row{prefix "_stop_release", method, mode, 2, kAtRelease, stop},   \
        Row{prefix "_host_error_release", method, mode, 3, kAtRelease, stop}

const Expect kSimplexReleaseMessage{kJobSheets, Shown::None, Shown::None, kMultiFeed, 0, true};
const Expect kSimplexReleaseError{kMultiFeedSheet, Shown::None, Shown::None, kMultiFeed, 0, true};
const Expect kDuplexReleaseMessage{2 * kJobSheets, Shown::None, Shown::None, kMultiFeed, 0, true};
const Expect kDuplexReleaseEject{2 * kMultiFeedSheet, Shown::None, Shown::None, kMultiFeed, kMultiFeed, true, true};
const Expect kDuplexReleaseStop{2 * kMultiFeedSheet - 1, Shown::None, Shown::None, kMultiFeed, 0, true};

INSTANTIATE_TEST_SUITE_P(Simplex, Multifeed,
                         ::testing::Values(KS_ROWS("simplex", 1, -1, kSimplexMessage, kSimplexError, kSimplexError),
                                           KS_RELEASE_ROWS("simplex", 1, -1, kSimplexReleaseMessage,
                                                           kSimplexReleaseError, kSimplexReleaseError)),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Lockstep, Multifeed,
                         ::testing::Values(KS_ROWS("mode0", 4, 0, kDuplexMessage, kDuplexEject, kDuplexStop),
                                           KS_RELEASE_ROWS("mode0", 4, 0, kDuplexReleaseMessage, kDuplexReleaseEject,
                                                           kDuplexReleaseStop)),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(SidesInTurn, Multifeed,
                         ::testing::Values(KS_ROWS("mode6", 4, 6, kDuplexMessage, kDuplexEject, kDuplexStop),
                                           KS_ROWS("mode7", 4, 7, kDuplexMessage, kDuplexEject, kDuplexStop),
                                           KS_ROWS("mode4", 4, 4, kDuplexMessage, kDuplexEject, kDuplexStop),
                                           KS_RELEASE_ROWS("mode6", 4, 6, kDuplexReleaseMessage, kDuplexReleaseEject,
                                                           kDuplexReleaseStop),
                                           KS_RELEASE_ROWS("mode7", 4, 7, kDuplexReleaseMessage, kDuplexReleaseEject,
                                                           kDuplexReleaseStop),
                                           KS_RELEASE_ROWS("mode4", 4, 4, kDuplexReleaseMessage, kDuplexReleaseEject,
                                                           kDuplexReleaseStop)),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });
#undef KS_ROWS
#undef KS_RELEASE_ROWS

}  // namespace

// The reaction is the job's: a job that asked to stop and eject on a
// multi-feed leaves nothing behind for a later job that asked to go on.
TEST_F(Zod50JobFixture, MultifeedReactionOfOneJobDoesNotCarryIntoTheNext)
{
    for (int mode : {0, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Watchdog dog(240, "reaction across jobs");
        emu::zod::Zod50Options o = SheetOptions(kSheets, kWidth, kLength);
        o.duplexMode = mode;
        o.faults.multifeedAtSheet = kMultiFeedSheet;
        OpenWith(o, Request(4, 1, 1));
        KsJobClient client(handle);
        client.multifeedIsMessage = false;
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        for (int side = 0; side < 2; ++side) {
            ClientPage page;
            ASSERT_TRUE(client.ScanPage(&page));
            EXPECT_EQ(ShownOn(page), Shown::None) << Describe(page);
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        // The next job goes on after a multi-feed: its front page carries
        // the message, its rear page nothing.
        SCANPARAMETER_VER200 next = Request(4, 0, 1);
        ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &next), 0);
        client.multifeedIsMessage = true;
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        ClientPage front, rear;
        ASSERT_TRUE(client.ScanPage(&front));
        ASSERT_TRUE(client.ScanPage(&rear));
        EXPECT_EQ(ShownOn(front), Shown::Message) << Describe(front);
        EXPECT_EQ(front.stopResult, 0);
        EXPECT_EQ(ShownOn(rear), Shown::None) << Describe(rear);
        EXPECT_EQ(rear.bytes.size(), kPageBytes);
        EXPECT_EQ(rear.stopResult, 0);
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        EXPECT_EQ(Count(kRelease, 2), 2u);
        EXPECT_EQ(ThreadCount(), threadsBefore);
        Replug();
    }
}
