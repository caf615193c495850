// The job end of a continuous duplex scan whose sides come in streams of
// their own: both read pipes are read to their release-unit packets, while a
// stand-in for the device reader still writes them.
#include <gtest/gtest.h>

#include <vector>

#include "job/continuous_job_end.h"
#include "pipe/ext_pipe.h"
#include "pipe/pipe_packet.h"
#include "registry/scanner_item.h"
#include "watchdog.h"

namespace {

const KsPipeLimits kLimits{2, 1ULL << 40};
constexpr uint32_t kRearPacket = 1u << 20;
constexpr int kRearPackets = 6;  // more than the rear pipe holds at once

void Put(CExtPipe* pipe, uint32_t type, const std::vector<uint8_t>& payload, int32_t status = 0)
{
    PipePacketHeader h = MakePacketHeader(type);
    h.dwSize = type == KS_PACKET_IMAGE_DATA ? uint32_t(payload.size()) : 0;
    h.lStatusLong = status;
    h.blJobFinished = type == KS_PACKET_RELEASE_UNIT ? 1 : 0;
    pipe->Write(sizeof(h), reinterpret_cast<const unsigned char*>(&h));
    if (h.dwSize != 0)
        pipe->Write(h.dwSize, payload.data());
}

struct Streams {
    CExtPipe* front;
    CExtPipe* rear;
    int32_t closingStatus;
};

// The front side ends; the rear side is longer than its pipe, so the
// writer waits on the rear before it can close either stream.
void* WriteSheet(void* argument)
{
    auto* s = static_cast<Streams*>(argument);
    Put(s->front, KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(1000, 0x11));
    Put(s->front, KS_PACKET_END_OF_PAGE, {});
    const std::vector<uint8_t> rear(kRearPacket, 0x22);
    for (int i = 0; i < kRearPackets; ++i)
        Put(s->rear, KS_PACKET_IMAGE_DATA, rear);
    Put(s->rear, KS_PACKET_END_OF_PAGE, {});
    Put(s->front, KS_PACKET_RELEASE_UNIT, {}, s->closingStatus);
    Put(s->rear, KS_PACKET_RELEASE_UNIT, {}, s->closingStatus);
    return nullptr;
}

struct Case {
    const char* name;
    bool kh30;
    int32_t closingStatus;
    int result;
};

TEST(ContinuousDrain, BothStreamsAreReadToTheirEndsWhileTheReaderWrites)
{
    const Case cases[] = {
        {"sides in turn", false, 0, 1},
        {"sides chunk by chunk", true, 0, 1},
        {"cycle closed with a jam", false, -2013, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog dog(60, c.name);
        auto* item = static_cast<CScannerManagerScannerItem*>(::operator new(sizeof(CScannerManagerScannerItem)));
        ASSERT_TRUE(InternalInitializeItem(item));
        CExtPipe front(kLimits, 0, 0), rear(kLimits, 0, 0);
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = &front;
        item->Resources.pPipe[KS_PIPE_READ_REAR] = &rear;
        item->Job.dwContinuous = 1;
        item->Job.dwDuplex = 1;
        item->Job.dwContinuousDuplex = 1;
        item->Job.dwEndOfFileMode = c.kh30 ? 0 : 1;
        item->Job.dwKH30Mode = c.kh30 ? 1 : 0;
        item->dwJobStarted = 1;
        Streams streams{&front, &rear, c.closingStatus};
        KsThreadHandle& writer = item->Resources.Thread[KS_THREAD_DEVICE_IO].hThread;
        uint32_t id = 0;
        ASSERT_TRUE(CreateKsThread(&writer, WriteSheet, &streams, &id));
        EXPECT_EQ(DrainContinuousScan(item), c.result);
        EXPECT_EQ(item->LastStatus.LastError, c.closingStatus);
        WaitKsThread(&writer);
        DestroyKsThread(&writer);
        EXPECT_EQ(front.DataSize(), 0);
        EXPECT_EQ(rear.DataSize(), 0);
        EXPECT_EQ(front.CurrentPageCount() + rear.CurrentPageCount(), 0u);
        InternalDeleteItem(item);
        ::operator delete(item);
    }
}

// A stand-in for a device reader whose last packet breaks off: a header
// that announces more bytes than follow it (front), or half a header
// (rear, in the two-stream forms). It then ends as the device reader does.
struct BrokenStreams {
    CScannerManagerScannerItem* item;
    CExtPipe* front;
    CExtPipe* rear;
};

void* WriteBrokenPacketAndEnd(void* argument)
{
    auto* s = static_cast<BrokenStreams*>(argument);
    Put(s->front, KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(100, 0x11));
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.dwSize = 5000;
    s->front->Write(sizeof(h), reinterpret_cast<const unsigned char*>(&h));
    const std::vector<uint8_t> some(300, 0x33);
    s->front->Write(uint32_t(some.size()), some.data());
    if (s->rear != nullptr)
        s->rear->Write(10, some.data());
    LockKsMutex(&s->item->mtxPageMode);
    s->item->byPageModeFlag[3] = 1;  // the device reader has ended
    UnlockKsMutex(&s->item->mtxPageMode);
    return nullptr;
}

TEST(ContinuousDrain, AStreamThatBreaksOffAfterItsWriterEndedEndsTheDrainAsAFailure)
{
    for (const bool twoStreams : {false, true}) {
        SCOPED_TRACE(twoStreams ? "two streams" : "one stream");
        Watchdog dog(60, "broken-off drain");
        auto* item = static_cast<CScannerManagerScannerItem*>(::operator new(sizeof(CScannerManagerScannerItem)));
        ASSERT_TRUE(InternalInitializeItem(item));
        CExtPipe front(kLimits, 0, 0), rear(kLimits, 0, 0);
        // No stage between: the device reader writes the read pipes.
        item->Resources.pPipe[KS_PIPE_DEVICE_FRONT] = item->Resources.pPipe[KS_PIPE_READ_FRONT] = &front;
        item->Resources.pPipe[KS_PIPE_DEVICE_REAR] = item->Resources.pPipe[KS_PIPE_READ_REAR] = &rear;
        item->Job.dwContinuous = 1;
        item->Job.dwDuplex = twoStreams ? 1 : 0;
        item->Job.dwContinuousDuplex = twoStreams ? 1 : 0;
        item->Job.dwKH30Mode = twoStreams ? 1 : 0;
        item->dwJobStarted = 1;
        BrokenStreams streams{item, &front, twoStreams ? &rear : nullptr};
        KsThreadHandle& writer = item->Resources.Thread[KS_THREAD_DEVICE_IO].hThread;
        uint32_t id = 0;
        ASSERT_TRUE(CreateKsThread(&writer, WriteBrokenPacketAndEnd, &streams, &id));
        EXPECT_EQ(DrainContinuousScan(item), 0);
        EXPECT_EQ(item->LastStatus.LastError, -2999);
        WaitKsThread(&writer);
        DestroyKsThread(&writer);
        InternalDeleteItem(item);
        ::operator delete(item);
    }
}

}  // namespace
