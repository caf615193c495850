// A test's own driver log folder at level 1, written line by line, for the
// end-to-end tests that read what a job logged.
#ifndef KS_TEST_LOG_AT_LEVEL_ONE_H
#define KS_TEST_LOG_AT_LEVEL_ONE_H

#include <string>

#include "../foundation/drvlog_fixture.h"

class LogAtLevelOne : public DrvLogFixture {
public:
    // A test that reads the detail lines asks for a higher level.
    void Start(int level = 1)
    {
        DrvLogFixture::SetUp();
        Configure(level, false);
    }
    void Stop() { DrvLogFixture::TearDown(); }
    std::string Text() const { return ReadFile(LogPath()); }

private:
    void TestBody() override {}
};

#endif
