// The driver's local transport and a companion service in another process
// that follows the contract of driver/README.md exclude each other through
// the areas' lock files: a transfer waits while the service holds its
// area, and the service finds every area it answers for held by the
// driver. The lock folder the contract names is the one the driver uses.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "companion/companion_lock_folder.h"
#include "companion/ctkio.h"
#include "companion_device.h"
#include "companion_service.h"
#include "netlink_test_support.h"
#include "registry/scanner_manager.h"

using namespace nltest;

namespace {

int64_t NowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads exactly `size` bytes, or fails after `ms` milliseconds.
bool ReadWithin(int fd, void* out, size_t size, int ms)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, ms) != 1)
            return false;
        const ssize_t n = read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Takes every transfer and answers reads with a good status.
CompanionService::Handler Answering()
{
    return [](const ServiceRequest& r, uint8_t* const* areas) {
        ServiceReply reply;
        if (r.type == 4) {
            reply.delivered = r.count;
        } else if (r.type == 3) {
            areas[kBulkIn][0] = kCtrlId >> 8;
            areas[kBulkIn][1] = kCtrlId & 0xFF;
            areas[kBulkIn][2] = 0;
            reply.delivered = 3;
        }
        return reply;
    };
}

struct ServiceReport {
    uint32_t requests;
    uint32_t underLock;
};

// The service process: answers requests and, asked by the test, uses the
// bulk-out area on its own for 300 ms under its lock.
int ServiceMain(const std::string& deviceFile, int commands, int replies)
{
    ServiceReport report{0, 0};
    {
        ServiceLocks locks;
        CompanionService service(deviceFile, Answering());
        service.WatchLocks(&locks);
        const char ready = locks.Ready() && service.Ready() ? 'R' : 'F';
        if (write(replies, &ready, 1) != 1)
            return 1;
        char c = 0;
        while (read(commands, &c, 1) == 1 && c != 'Q') {
            if (c != 'H' || !locks.Hold(kBulkOut))
                return 1;
            const char held = 'L';
            if (write(replies, &held, 1) != 1)
                return 1;
            usleep(300000);
            const int64_t released = NowNs();
            locks.Release(kBulkOut);
            if (write(replies, &released, sizeof(released)) != sizeof(released))
                return 1;
        }
        for (long type = 2; type <= 5; ++type)
            report.requests += service.Requests(type);
        report.underLock = service.RequestsUnderLock();
    }
    return write(replies, &report, sizeof(report)) == sizeof(report) ? 0 : 1;
}

class CompanionLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        CScannerManager::SetCtrlID(kCtrlId);
        home.WriteTlkJson(TlkJson(1234));
        deviceFile = home.Path() + "/Documents/TLK/TLK.json";
        int toService[2], fromService[2];
        ASSERT_EQ(pipe(toService), 0);
        ASSERT_EQ(pipe(fromService), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(toService[1]);
            close(fromService[0]);
            _exit(ServiceMain(deviceFile, toService[0], fromService[1]));
        }
        close(toService[0]);
        close(fromService[1]);
        commands = toService[1];
        replies = fromService[0];
        char ready = 0;
        ASSERT_TRUE(ReadWithin(replies, &ready, 1, 10000));
        ASSERT_EQ(ready, 'R');
    }
    void TearDown() override
    {
        if (commands >= 0)
            close(commands);  // the service ends when its command pipe closes
        if (replies >= 0)
            close(replies);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    void Command(char c) { ASSERT_EQ(write(commands, &c, 1), 1); }

    TestHome home;
    std::string deviceFile;
    pid_t child = -1;
    int commands = -1, replies = -1;
};

TEST_F(CompanionLocks, TheContractFolderIsTheDriversLockFolder)
{
    char folder[256];
    ASSERT_TRUE(CompanionLockFolder(folder, sizeof(folder)));
    EXPECT_EQ(std::string(folder), ServiceLocks::Folder());
}

TEST_F(CompanionLocks, DriverAndServiceExcludeEachOther)
{
    auto io = OpenCompanionDevice();
    ASSERT_NE(io, nullptr);
    // A transfer of the driver while the service is not in the way.
    std::vector<uint8_t> data(100, 0x5A);
    ASSERT_TRUE(io->Send(data.data(), uint32_t(data.size()), 0x0081));
    // The service takes the bulk-out area for itself: the next transfer
    // waits until it lets go.
    Command('H');
    char held = 0;
    ASSERT_TRUE(ReadWithin(replies, &held, 1, 10000));
    ASSERT_EQ(held, 'L');
    ASSERT_TRUE(io->Send(data.data(), uint32_t(data.size()), 0x0081));
    const int64_t sent = NowNs();
    int64_t released = 0;
    ASSERT_TRUE(ReadWithin(replies, &released, sizeof(released), 10000));
    EXPECT_GE(sent, released) << "the transfer finished while the service held its area";
    io.reset();
    // Every request the service answered came while the driver held the
    // request's area.
    Command('Q');
    ServiceReport report{};
    ASSERT_TRUE(ReadWithin(replies, &report, sizeof(report), 10000));
    EXPECT_GT(report.requests, 0u);
    EXPECT_EQ(report.underLock, report.requests);
}

}  // namespace
