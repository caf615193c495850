// The rule by which an interface function chooses its result.
#include <gtest/gtest.h>

#include "ks_status.h"
#include "status/call_result.h"
#include "status/last_status.h"

namespace {

// BothFailures reports the lower layer first and then the own code, the order in which the test's
// loop makes the two calls.
enum class Path { Success, OwnFailure, LowerLayerFailure, BothFailures };

// There is no wanted lastMessage, because every path must leave it as it was.
struct Case {
    const char* what;
    long lastError, lastMessage;  // before the call
    Path path;
    long ownCode, statusWord;
    long wantResult, wantLastError;
};

}  // namespace

TEST(KsCallResult, TableOfResults)
{
    // A nonzero status word is stored as LastError and returned, so row three turns 0 into -2023.
    // With word 0 the result falls back to LastError, then LastMessage, then -2999, so a reported
    // failure never ends as 0.
    const Case cases[] = {
        {"success leaves stale codes alone", -2013, -2022, Path::Success, 0, 0, 0, -2013},
        {"own failure wins", -2013, 0, Path::OwnFailure, -2019, 0, -2019, -2013},
        {"transport code becomes the result", 0, 0, Path::LowerLayerFailure, 0, -2023, -2023, -2023},
        {"sense code replaces an older error", -2013, 0, Path::LowerLayerFailure, 0, -2015, -2015, -2015},
        {"status word 0 keeps the earlier error", -2013, 0, Path::LowerLayerFailure, 0, 0, -2013, -2013},
        {"message when there is no error", 0, -2022, Path::LowerLayerFailure, 0, 0, -2022, 0},
        {"error before message", -2010, -2022, Path::LowerLayerFailure, 0, 0, -2010, -2010},
        {"own code after a lower failure", 0, 0, Path::BothFailures, -2005, -2023, -2005, -2023},
        {"a failure is never success", 0, 0, Path::LowerLayerFailure, 0, 0, -2999, 0},
    };
    for (const Case& c : cases) {
        KsLastStatus record;
        record.LastError = c.lastError;
        record.LastMessage = c.lastMessage;
        KsCallResult result(&record);
        if (c.path == Path::LowerLayerFailure || c.path == Path::BothFailures)
            result.LowerLayerFailed(c.statusWord);
        if (c.path == Path::OwnFailure || c.path == Path::BothFailures)
            result.Fail(c.ownCode);
        EXPECT_EQ(result.Finish(), c.wantResult) << c.what;
        EXPECT_EQ(record.LastError, c.wantLastError) << c.what;
        EXPECT_EQ(record.LastMessage, c.lastMessage) << c.what << ": the rule never clears codes";
    }
}

// A null record offers no stored codes to fall back on, so the result is 0 or the code given to
// Fail.
TEST(KsCallResult, WithoutADeviceRecordOnlyOwnCodesCount)
{
    KsCallResult ok(nullptr);
    EXPECT_EQ(ok.Finish(), 0);
    KsCallResult failed(nullptr);
    failed.Fail(KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED));
    EXPECT_EQ(failed.Finish(), -2006);
}

TEST(KsLastStatus, FlagTellsErrorFromMessage)
{
    struct Row {
        long error, message, wantCode;
        bool wantMessage;
    };
    // An error hides the message. With both zero the code is 0 and the flag still says message.
    const Row rows[] = {
        {-2013, -2022, -2013, false},
        {0, -2022, -2022, true},
        {0, 0, 0, true},
    };
    for (const Row& r : rows) {
        KsLastStatus record;
        record.LastError = r.error;
        record.LastMessage = r.message;
        // Both outputs start with a value no row wants, the flag inverted and the code 12345, so
        // an output left unwritten fails the row.
        bool isMessage = !r.wantMessage;
        long code = 12345;
        EXPECT_TRUE(GetLastStatusCode(&record, &isMessage, &code));
        EXPECT_EQ(code, r.wantCode);
        EXPECT_EQ(isMessage, r.wantMessage);
        EXPECT_TRUE(GetLastStatusCode(&record, nullptr, &code));  // the flag is optional
    }
}
