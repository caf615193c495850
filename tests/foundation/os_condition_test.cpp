// Conditions and the wall-clock deadline of the timed wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "os/ks_condition.h"
#include "os/ks_thread.h"

TEST(KsConditionDeadline, TableOfWallClockDeadlines)
{
    struct Case {
        long sec, usec;
        int ms;
        long wantSec, wantNsec;
    };
    // The first row adds 1500 ms to 900 ms: one second from the whole part, another from 900 + 500
    // = 1400 ms, leaving 400 ms. The largest int is 2147483 s and 647 ms; on top of 900 ms that
    // carries one more second and leaves 547 ms.
    const Case cases[] = {
        {1000, 900000, 1500, 1002, 400000000},  // carries into the seconds twice
        {1000, 0, 0, 1000, 0},
        {1000, 999999, 1, 1001, 999000},
        {1000, 500000, 999, 1001, 499000000},
        {1000, 123456, 3000, 1003, 123456000},
        {1000, 900000, 2147483647, 1000 + 2147483 + 1, 547000000},
        {1000, 250000, -5, 1000, 250000000},  // a negative time waits not at all
    };
    for (const Case& c : cases) {
        timeval now;
        now.tv_sec = c.sec;
        now.tv_usec = c.usec;
        const timespec deadline = KsConditionDeadline(now, c.ms);
        EXPECT_EQ(deadline.tv_sec, c.wantSec) << c.usec << " + " << c.ms << " ms";
        EXPECT_EQ(deadline.tv_nsec, c.wantNsec) << c.usec << " + " << c.ms << " ms";
    }
}

namespace {

struct Handshake {
    mutex_Info mutex;
    cond_Info cond;
    bool ready = false;
};

// Sets ready and signals under the mutex, so the waiter cannot miss the change between its test
// and its wait.
void* SignalReady(void* argument)
{
    auto* h = static_cast<Handshake*>(argument);
    LockKsMutex(&h->mutex);
    h->ready = true;
    SignalKsCondition(&h->cond);
    UnlockKsMutex(&h->mutex);
    return nullptr;
}

}  // namespace

TEST(KsCondition, TimedWaitEndsWithoutASignal)
{
    Handshake h;
    ASSERT_TRUE(CreateKsMutex(&h.mutex));
    ASSERT_TRUE(CreateKsCondition(&h.cond));
    LockKsMutex(&h.mutex);
    int result = 0;
    while (result == 0)  // spurious wake-ups look like a signal
        result = TimedWaitKsCondition(&h.cond, &h.mutex, 20);
    UnlockKsMutex(&h.mutex);
    EXPECT_EQ(result, ETIMEDOUT);
    EXPECT_EQ(DestroyKsCondition(&h.cond), 0);
    EXPECT_EQ(DestroyKsMutex(&h.mutex), 0);
}

TEST(KsCondition, SignalWakesTheWaiter)
{
    Handshake h;
    ASSERT_TRUE(CreateKsMutex(&h.mutex));
    ASSERT_TRUE(CreateKsCondition(&h.cond));
    KsThreadHandle t;
    // Held before the thread starts, so SignalReady cannot set ready until the wait below gives
    // the mutex up.
    LockKsMutex(&h.mutex);
    ASSERT_TRUE(CreateKsThread(&t, SignalReady, &h, nullptr));
    int result = 0;
    // The flag, not the wake-up, ends the loop: a spurious wake-up returns 0 and waits again. The
    // 60000 ms keep a lost signal from hanging the test.
    while (!h.ready && result == 0)
        result = TimedWaitKsCondition(&h.cond, &h.mutex, 60000);
    UnlockKsMutex(&h.mutex);
    EXPECT_TRUE(h.ready);
    EXPECT_EQ(result, 0);
    // The thread may still be unlocking the mutex, so it must end before the objects are
    // destroyed.
    ASSERT_TRUE(WaitKsThread(&t));
    DestroyKsCondition(&h.cond);
    DestroyKsMutex(&h.mutex);
}

TEST(KsCondition, DestroyOfAnInvalidConditionLeavesItAlone)
{
    cond_Info c;
    // The fill gives the record known non-zero bytes, so the invalid mark has to work whatever was
    // there before.
    std::memset(&c, 0x5A, sizeof(c));
    InitialInvalidKsCondition(&c);
    EXPECT_FALSE(IsValidKsCondition(&c));
    EXPECT_EQ(DestroyKsCondition(&c), 0);
    // The condition bytes were not handed to the system.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&c.cond);
    EXPECT_EQ(raw[0], 0x5A);
}
