// The log's ring buffer on a small ring, where wraps come quickly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "log/log_ring.h"

namespace {

constexpr uint32_t kRing = 4096;

// Writes one line through the ring's writer interface; false when no room.
bool Put(KsLogRing& ring, const std::string& line, uint32_t waitMs = 0)
{
    char* at = ring.WaitFreeSpace(waitMs);
    if (at == nullptr)
        return false;
    EXPECT_LE(line.size() + 1, KsLogRing::kLineRoom);
    std::memcpy(at, line.c_str(), line.size() + 1);  // the writer also leaves its zero
    ring.CheckUpdate(static_cast<uint32_t>(line.size()));
    return true;
}

std::string DrainAll(KsLogRing& ring)
{
    std::string out;
    while (ring.Drain([&out](const char* data, size_t length) { out.append(data, length); }) != 0) {
    }
    return out;
}

std::string Line(int n, size_t length)
{
    std::string text = "line " + std::to_string(n) + " ";
    text.resize(length - 2, static_cast<char>('a' + n % 26));
    return text + "\r\n";
}

}  // namespace

TEST(KsLogRing, FullRingIsNotMistakenForAnEmptyOne)
{
    // The reader stays at the start while the writer fills the ring: the
    // wrap that would land on the reader must wait instead.
    KsLogRing ring(kRing);
    std::string written;
    int n = 0;
    // A ring that forgets its contents would take lines for ever.
    while (n < 1000 && Put(ring, Line(n, 200))) {
        written += Line(n, 200);
        ++n;
    }
    ASSERT_GT(n, 10);
    ASSERT_LT(n, 1000) << "the writer ran over unread lines";
    EXPECT_EQ(DrainAll(ring), written);
    // Afterwards the ring takes lines again.
    EXPECT_TRUE(Put(ring, Line(99, 100)));
    EXPECT_EQ(DrainAll(ring), Line(99, 100));
}

TEST(KsLogRing, WrapSkipsTheTailGapAndKeepsOrder)
{
    struct Case {
        size_t lineLength;
        int lines;
    };
    // Lengths that leave different tail gaps before the end of the ring.
    const Case cases[] = {{37, 400}, {200, 90}, {255, 60}, {3, 2000}, {129, 150}};
    for (const Case& c : cases) {
        KsLogRing ring(kRing);
        std::string expected;
        std::string drained;
        for (int i = 0; i < c.lines; ++i) {
            const std::string line = Line(i, c.lineLength);
            if (!Put(ring, line)) {
                drained += DrainAll(ring);
                ASSERT_TRUE(Put(ring, line));
            }
            expected += line;
            if (i % 7 == 0)  // the reader lags at varying distances
                drained += DrainAll(ring);
        }
        drained += DrainAll(ring);
        EXPECT_EQ(drained, expected) << "line length " << c.lineLength;
    }
}

TEST(KsLogRing, ConcurrentDrainSeesEveryByteOnce)
{
    KsLogRing ring(kRing);
    std::atomic<bool> stop{false};
    std::string drained;
    std::thread drain([&] {
        while (!stop.load())
            ring.Drain([&drained](const char* data, size_t length) { drained.append(data, length); });
        drained += DrainAll(ring);
    });
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = Line(i, 20 + i % 200);
        ASSERT_TRUE(Put(ring, line, 60000));
        expected += line;
    }
    stop.store(true);
    drain.join();
    EXPECT_EQ(drained, expected);
}

TEST(KsLogRing, WaitForRoomEnds)
{
    KsLogRing ring(kRing);
    for (int n = 0; n < 1000 && Put(ring, Line(1, 250)); ++n) {
    }
    // Nobody drains: the wait gives up instead of hanging the writer.
    EXPECT_EQ(ring.WaitFreeSpace(20), nullptr);
}
