// Threads, critical sections and mutexes of the operating-system layer.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstring>

#include "os/ks_mutex.h"
#include "os/ks_thread.h"

namespace {

// Takes the thread, critical-section and mutex wrappers through create, use and destroy, checking
// the validity mark along the way. Worker functions receive a Counter through their void argument;
// it lives on the test's stack, so the tests wait for their threads before reading what those
// wrote.
struct Counter {
    crit_Info lock;
    long value = 0;
    uint64_t workerId = 0;
};

void* AddMany(void* argument)
{
    auto* counter = static_cast<Counter*>(argument);
    for (int i = 0; i < 100000; ++i) {
        // The increment is a read, an add and a write; without the lock two threads could lose
        // each other's steps and the total would fall short of 400000.
        EnterKsCriticalSection(&counter->lock);
        ++counter->value;
        LeaveKsCriticalSection(&counter->lock);
    }
    return nullptr;
}

void* RecordIdAndExit(void* argument)
{
    static_cast<Counter*>(argument)->workerId = GetCurrentKsThreadId();
    // There is no return statement after this, so the call must not come back.
    ExitKsThread();
}

}  // namespace

TEST(KsThread, JoinWaitsForTheThreadsWork)
{
    Counter counter;
    InitialInvalidKsCriticalSection(&counter.lock);
    ASSERT_TRUE(CreateKsCriticalSection(&counter.lock));
    KsThreadHandle threads[4];
    for (auto& t : threads) {
        InitialInvalidKsThread(&t);
        // Starts nonzero so that the check for 0 proves the call stored an id.
        uint32_t id = 77;
        ASSERT_TRUE(CreateKsThread(&t, AddMany, &counter, &id));
        EXPECT_EQ(id, 0u);
        EXPECT_TRUE(IsValidKsThread(&t));
    }
    // Joining in a second loop lets all four threads run at once; joining in the first would run
    // them one by one and leave the lock untested.
    for (auto& t : threads) {
        EXPECT_TRUE(WaitKsThread(&t));
        EXPECT_TRUE(DestroyKsThread(&t));
        EXPECT_FALSE(IsValidKsThread(&t));
    }
    EXPECT_EQ(counter.value, 400000);
    EXPECT_EQ(DestroyKsCriticalSection(&counter.lock), 0);
}

TEST(KsThread, ExitEndsTheThreadAndIdsTellThreadsApart)
{
    Counter counter;
    KsThreadHandle t;
    InitialInvalidKsThread(&t);
    ASSERT_TRUE(CreateKsThread(&t, RecordIdAndExit, &counter, nullptr));
    // workerId is a plain field, so it may be read only once the wait has returned.
    ASSERT_TRUE(WaitKsThread(&t));
    EXPECT_NE(counter.workerId, 0u);
    EXPECT_NE(counter.workerId, GetCurrentKsThreadId());
    EXPECT_EQ(GetCurrentKsProcessId(), static_cast<uint32_t>(getpid()));
}

TEST(KsThread, WaitingWithoutAThreadFails)
{
    KsThreadHandle t;
    InitialInvalidKsThread(&t);
    EXPECT_FALSE(WaitKsThread(&t));
}

TEST(KsMutex, DestroyOnlyTouchesWhatWasCreated)
{
    crit_Info cs;
    mutex_Info m;
    // Garbage in the POSIX part must not matter once the mark is cleared.
    std::memset(&cs, 0xA5, sizeof(cs));
    std::memset(&m, 0xA5, sizeof(m));
    InitialInvalidKsCriticalSection(&cs);
    InitialInvalidKsMutex(&m);
    EXPECT_FALSE(IsValidKsCriticalSection(&cs));
    EXPECT_EQ(DestroyKsCriticalSection(&cs), 0);
    EXPECT_EQ(DestroyKsMutex(&m), 0);

    ASSERT_TRUE(CreateKsMutex(&m));
    EXPECT_TRUE(IsValidKsMutex(&m));
    EXPECT_EQ(LockKsMutex(&m), 0);
    EXPECT_EQ(UnlockKsMutex(&m), 0);
    EXPECT_EQ(DestroyKsMutex(&m), 0);
    EXPECT_FALSE(IsValidKsMutex(&m));
    // A second destroy is harmless.
    EXPECT_EQ(DestroyKsMutex(&m), 0);
}
