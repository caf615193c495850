// The emulated ZOD50 job fixture with the test's own driver log at level
// 1, started before the device opens and stopped after it closes, for the
// end-to-end tests that read what a job logged.
#ifndef KS_TEST_LOGGED_ZOD50_JOB_H
#define KS_TEST_LOGGED_ZOD50_JOB_H

#include "log_at_level_one.h"
#include "../job/zod50_job_fixture.h"

class LoggedZod50Job : public Zod50JobFixture {
protected:
    void SetUp() override
    {
        log.Start(logLevel);
        Zod50JobFixture::SetUp();
    }
    void TearDown() override
    {
        Zod50JobFixture::TearDown();
        log.Stop();
    }
    LogAtLevelOne log;
    int logLevel = 1;
};

#endif
