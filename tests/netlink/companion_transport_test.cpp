// The local companion-service transport against a stand-in service that
// speaks its queues and shared memory: discovery, a whole exchange with the
// emulated scanner behind the service, the private lock files and queues,
// large and faulty transfers, and buttons.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "companion/companion_lock_folder.h"
#include "companion/ctkio.h"
#include "companion_device.h"
#include "companion_service.h"
#include "local_user.h"
#include "ks_status.h"
#include "netlink_test_support.h"
#include "registry/scanner_manager.h"
#include "zod50/scanner_device.h"

using namespace nltest;

namespace {

// The service with the emulated scanner behind it.
CompanionService::Handler EmulatedScanner(emu::zod::ScannerDevice* device)
{
    // The handler keeps a bare pointer and runs on the service's thread, so the device must
    // outlive the service. Tests get this by declaring the device first.
    return [device](const ServiceRequest& r, uint8_t* const* areas) {
        ServiceReply reply;
        switch (r.type) {
        case 2:
            device->command(areas[kControlOut], 12);
            break;
        case 4:
            device->dataOut(areas[kBulkOut], r.count);
            reply.delivered = r.count;
            break;
        case 3:
            // A bulk read is given data only while an exchange is open in its In phase with bytes
            // left. Otherwise the same request type fetches the three status bytes, which is how
            // the end of an exchange reaches the driver.
            if (device->exchangeOpen() && device->currentPhase() == emu::zod::DataPhase::In &&
                device->dataRemaining() > 0) {
                reply.delivered = uint32_t(device->dataIn(areas[kBulkIn], r.count));
            } else {
                auto st = device->status();
                std::copy(st.begin(), st.end(), areas[kBulkIn]);
                reply.delivered = 3;
            }
            break;
        case 5: {
            uint8_t report[8];
            if (device->takeInterruptReport(report)) {
                std::memcpy(areas[kInterruptIn], report, 8);
                reply.delivered = 8;
            } else {
                // Pending status: no report is waiting, and delivered stays 0.
                reply.status = 0x40000000;
            }
            break;
        }
        }
        return reply;
    };
}

// A service that takes everything and answers reads with a pattern and a
// good status; `bulkInFault` spoils the data reads.
enum class BulkInFault { None, TooMuch, AlwaysPending, Error };
// Filled on the service thread, read on the test thread: the message queue
// that orders the two is invisible to ThreadSanitizer, so a lock does.
class Recording {
public:
    void Add(const uint8_t* data, uint32_t count)
    {
        std::lock_guard<std::mutex> guard(lock_);
        bulkOut_.insert(bulkOut_.end(), data, data + count);
        // Keeps the size of each transfer, which the joined bytes in bulkOut_ no longer show.
        pieces_.push_back(count);
    }
    // Returns a copy made under the lock, so the caller can examine it while the service thread
    // goes on adding.
    std::vector<uint8_t> BulkOut() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return bulkOut_;
    }
    std::vector<uint32_t> Pieces() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return pieces_;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex lock_;
    std::vector<uint8_t> bulkOut_;
    std::vector<uint32_t> pieces_;
};
CompanionService::Handler Recorder(Recording* rec, BulkInFault fault = BulkInFault::None)
{
    return [rec, fault](const ServiceRequest& r, uint8_t* const* areas) {
        ServiceReply reply;
        if (r.type == 4) {
            rec->Add(areas[kBulkOut], r.count);
        } else if (r.type == 3 && r.count == 3) {
            // A read of exactly 3 bytes is taken for the status read and answered with the control
            // ID, high byte first, and a zero status. The faults below therefore touch data reads
            // only, and a test's data read must not ask for 3 bytes.
            areas[kBulkIn][0] = kCtrlId >> 8;
            areas[kBulkIn][1] = kCtrlId & 0xFF;
            areas[kBulkIn][2] = 0;
            reply.delivered = 3;
        } else if (r.type == 3) {
            // The pattern is the low byte of three times the index: byte 100 holds 300 - 256 = 44.
            for (uint32_t i = 0; i < r.count; ++i)
                areas[kBulkIn][i] = uint8_t(i * 3);
            reply.delivered = r.count;
            // Only the reported count is wrong: for a read of 16 bytes the area gets 16 and the
            // reply claims 17.
            if (fault == BulkInFault::TooMuch)
                reply.delivered = r.count + 1;
            if (fault == BulkInFault::AlwaysPending)
                reply.status = 0x40000000;
            if (fault == BulkInFault::Error)
                reply.status = 5;
        }
        return reply;
    };
}

class CompanionTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        CScannerManager::SetCtrlID(kCtrlId);
        home.WriteTlkJson(TlkJson(1234));
        deviceFile = home.Path() + "/Documents/TLK/TLK.json";
    }
    // The reply wait is a static setting, so a test that shortens it would otherwise change the
    // tests after it.
    void TearDown() override { CTKClient::SetReplyWaitMs(30000); }
    TestHome home;
    std::string deviceFile;
};

TEST_F(CompanionTransport, TheDeviceFileGivesOneRecordWithoutAConnection)
{
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    CTKIO::GetDeviceList(&list, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].LinkType, uint32_t(KS_LINK_VIRTUAL_USB));
    EXPECT_STREQ(list[0].szSerialNumber, kSerial);
    EXPECT_STREQ(list[0].szLinkAddress, "127.0.0.1");
    EXPECT_EQ(list[0].wLinkPort, 1234);
    EXPECT_STREQ(list[0].szLockName, "/private/tmp/.lockfile_3F100150SER1");
    // The list belongs to the caller, who frees it with delete[]. The second call must then
    // overwrite the old pointer with null, as checked below.
    delete[] list;

    // The position is looked up in a second string made with the same argument, so it fits the
    // first. The changed product ID leaves the file well formed but names a device that must not
    // be listed.
    home.WriteTlkJson(TlkJson(1234).replace(TlkJson(1234).find("0150"), 4, "0999"));
    CTKIO::GetDeviceList(&list, &count);
    EXPECT_EQ(count, 0u) << "a device the table does not list";
    EXPECT_EQ(list, nullptr);
}

TEST_F(CompanionTransport, InquiryAndTheRecordThroughTheService)
{
    // Declared before the service, so it is destroyed after the service's thread has been joined.
    auto device = std::make_shared<emu::zod::ScannerDevice>(emu::zod::Zod50Options{});
    CompanionService service(deviceFile, EmulatedScanner(device.get()));
    ASSERT_TRUE(service.Ready());
    auto io = OpenCompanionDevice();
    ASSERT_NE(io, nullptr);
    const std::vector<uint8_t> profile = device->inquiryData();
    std::vector<uint8_t> got(profile.size());
    ASSERT_TRUE(io->Inquiry(got.data(), uint32_t(got.size()), nullptr, 0));
    // The comparison starts at the third byte, so the first two may differ from the device's own
    // data. The record below is compared in the same way.
    EXPECT_TRUE(std::equal(got.begin() + 2, got.end(), profile.begin() + 2));
    uint8_t head[5];
    // The record is read twice with the same type, first its 5-byte head and then its whole
    // length, so the second read also shows that the first exchange ended properly.
    ASSERT_TRUE(io->Read(head, 5, 0x0069));
    const std::vector<uint8_t> stored = device->nvmRecord();
    std::vector<uint8_t> record(stored.size());
    ASSERT_TRUE(io->Read(record.data(), uint32_t(record.size()), 0x0069));
    EXPECT_TRUE(std::equal(record.begin() + 2, record.end(), stored.begin() + 2));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(device->violations().empty()) << device->violations().front();
}

TEST_F(CompanionTransport, LockFilesAreTheUsersOwnAndTheServiceOutlivesAClient)
{
    Recording rec;
    CompanionService service(deviceFile, Recorder(&rec));
    ASSERT_TRUE(service.Ready());
    // Each round closes its client at the end of the loop body. The second open succeeds only if
    // the first client left the service's queues and areas in place.
    for (int round = 0; round < 2; ++round) {
        auto io = OpenCompanionDevice();
        ASSERT_NE(io, nullptr) << "open " << round;
        EXPECT_TRUE(io->ReserveUnit(0)) << round;
    }
    char folder[256];
    ASSERT_TRUE(CompanionLockFolder(folder, sizeof(folder)));
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link in place of the folder would fail the
    // directory check.
    ASSERT_EQ(lstat(folder, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(lstat((std::string(folder) + "/.TLKServicelockfile_BulkIn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    // rfind with start position 0 can match only at the beginning, so this says the folder's path
    // does not begin with that prefix.
    EXPECT_NE(std::string(folder).rfind("/tmp/.TLKService", 0), 0u);
}

// Without a private runtime folder the lock files live in the user's home
// folder: another user who made the folder they once had in the shared
// /tmp first, open to all, neither stops the transport nor gets between
// the driver and the service. Driver and service run as a user of the
// test's own, whose home folder the password database names: the home of
// the user who runs the tests is shared with every other run.
TEST_F(CompanionTransport, AnotherUsersFolderInTheSharedPlaceChangesNothing)
{
    kstest::LocalUser user;
    if (!user.made())
        SKIP_WITHOUT_SECOND_USER(user.why());
    constexpr uid_t kOtherUser = 65534;
    const std::string shared = "/tmp/TLKService-" + std::to_string(user.uid());
    // Its destructor removes the folder however the test ends, including through a failed ASSERT.
    struct Removed {
        std::string path;
        ~Removed() { std::system(("rm -rf '" + path + "'").c_str()); }
    } removed{shared};
    // Clears what an earlier run may have left, since the mkdir in the child fails on an existing
    // folder.
    std::system(("rm -rf '" + shared + "'").c_str());
    // The change of user happens in a child process, so the test itself keeps its own identity.
    // The chmod is needed because the umask cuts the mode given to mkdir: with 022, 0777 becomes
    // 0755.
    ASSERT_EQ(kstest::InChild([&] {
                  return kstest::RunAs(kOtherUser, kOtherUser) && mkdir(shared.c_str(), 0777) == 0 &&
                                 chmod(shared.c_str(), 0777) == 0
                             ? 0
                             : 1;
              }),
              0);
    ASSERT_TRUE(user.hand(home.Path()));  // the device file, read from HOME
    const std::string inHome = user.home() + "/.TLKService";
    // Each step that can fail returns a code of its own from 10 to 16, so the value in the failed
    // comparison names the step. Service and client both run in this child, as the same user.
    EXPECT_EQ(kstest::InChild([&] {
                  if (!user.become())
                      return 10;
                  // With the variable set, a private runtime folder would be chosen and the home
                  // folder never tried.
                  unsetenv("XDG_RUNTIME_DIR");
                  Recording rec;
                  CompanionService service(deviceFile, Recorder(&rec));
                  if (!service.Ready())
                      return 11;
                  auto io = OpenCompanionDevice();
                  if (io == nullptr)
                      return 12;
                  if (!io->ReserveUnit(0))
                      return 13;
                  char folder[256];
                  if (!CompanionLockFolder(folder, sizeof(folder)) || folder != inHome)
                      return 14;
                  struct stat st;
                  // A lock file found in the other user's folder means that the driver used it.
                  if (lstat((shared + "/.TLKServicelockfile_BulkIn").c_str(), &st) == 0)
                      return 15;
                  return lstat((inHome + "/.TLKServicelockfile_BulkIn").c_str(), &st) == 0 ? 0 : 16;
              }),
              0);
}

TEST_F(CompanionTransport, QueuesOrAreasOpenToOthersAreRefused)
{
    // One group or other bit on either the queues or the areas is enough for a refusal; only 0600
    // on both opens.
    struct Case {
        int queueMode, areaMode;
        bool opens;
    } cases[] = {{0644, 0600, false}, {0600, 0644, false}, {0660, 0600, false}, {0600, 0600, true}};
    for (const Case& c : cases) {
        Recording rec;
        CompanionService service(deviceFile, Recorder(&rec), c.queueMode, c.areaMode);
        // The service is ready with each pair of modes, so a failed open comes from the client's
        // own check and not from missing queues or areas.
        ASSERT_TRUE(service.Ready());
        // The device opened here is a temporary, closed again at the end of this statement and so
        // before the service goes.
        EXPECT_EQ(OpenCompanionDevice() != nullptr, c.opens) << std::oct << c.queueMode << " " << c.areaMode;
    }
}

TEST_F(CompanionTransport, WithoutTheServiceTheOpenFails)
{
    EXPECT_EQ(OpenCompanionDevice(), nullptr);
    // The queues this client made for itself are gone again.
    EXPECT_LT(msgget(ftok(deviceFile.c_str(), 77), 0), 0);
    // Without IPC_CREAT msgget only looks a queue up, so a negative result means that none exists
    // for the key.
    EXPECT_LT(msgget(ftok(deviceFile.c_str(), 78), 0), 0);
}

TEST_F(CompanionTransport, LargeBulkOutGoesInPiecesAndArrivesWhole)
{
    Recording rec;
    CompanionService service(deviceFile, Recorder(&rec));
    ASSERT_TRUE(service.Ready());
    auto io = OpenCompanionDevice();
    ASSERT_NE(io, nullptr);
    std::vector<uint8_t> data(200000);
    // The added i >> 8 makes neighbouring blocks of 256 bytes differ, where i * 13 alone would
    // repeat: byte 0 is 0 and byte 256 is 1. A block that is lost or out of place then shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13 + (i >> 8));
    ASSERT_TRUE(io->Send(data.data(), uint32_t(data.size()), 0x0081));
    // Compared inside EXPECT_TRUE so that a failure prints the number of bytes that arrived and
    // not the contents of both vectors.
    EXPECT_TRUE(rec.BulkOut() == data) << rec.BulkOut().size() << " bytes arrived";
    // The first piece fills the bulk-out area of 131072 bytes, and the second carries the
    // remaining 200000 - 131072 = 68928.
    EXPECT_EQ(rec.Pieces(), (std::vector<uint32_t>{131072, 68928}));
}

TEST_F(CompanionTransport, AFaultyBulkInFailsInsteadOfOverrunningOrHanging)
{
    // Keeps the case that stays pending short, as it can end only when the client stops waiting.
    CTKClient::SetReplyWaitMs(300);
    for (BulkInFault fault : {BulkInFault::TooMuch, BulkInFault::AlwaysPending, BulkInFault::Error}) {
        Recording rec;
        CompanionService service(deviceFile, Recorder(&rec, fault));
        ASSERT_TRUE(service.Ready());
        auto io = OpenCompanionDevice();
        ASSERT_NE(io, nullptr);
        // Only 16 of the 64 bytes are offered to the read. The other 48 keep their 0xEE unless a
        // copy goes too far, as one following the count of 17 in the TooMuch case would.
        std::vector<uint8_t> got(64, 0xEE);
        EXPECT_FALSE(io->Read(got.data(), 16, 0)) << int(fault);
        // The three faults end in the same status word, so a caller cannot tell a bad count from a
        // timeout or an error reply.
        EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR);
        EXPECT_TRUE(std::all_of(got.begin() + 16, got.end(), [](uint8_t b) { return b == 0xEE; }))
            << "nothing written past the buffer";
    }
}

TEST_F(CompanionTransport, AServiceThatNeverAnswersFailsTheExchange)
{
    CTKClient::SetReplyWaitMs(300);
    CompanionService service(deviceFile, [](const ServiceRequest&, uint8_t* const*) {
        ServiceReply r;
        // Serve still takes the request off its queue but posts nothing, so the client's wait has
        // to run out.
        r.send = false;
        return r;
    });
    ASSERT_TRUE(service.Ready());
    // The open succeeds although nothing is ever answered, so it does not depend on a reply; the
    // first exchange is what fails.
    auto io = OpenCompanionDevice();
    ASSERT_NE(io, nullptr);
    EXPECT_FALSE(io->ReserveUnit(0));
    EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR);
}

TEST_F(CompanionTransport, ButtonsComeFromTheInterruptArea)
{
    auto device = std::make_shared<emu::zod::ScannerDevice>(emu::zod::Zod50Options{});
    CompanionService service(deviceFile, EmulatedScanner(device.get()));
    ASSERT_TRUE(service.Ready());
    auto io = OpenCompanionDevice();
    ASSERT_NE(io, nullptr);
    uint8_t expected[8];
    // The first press is taken straight from the device to learn the expected bytes. The second,
    // identical press leaves a report for the driver to fetch.
    device->pressButton(2, 1);
    ASSERT_TRUE(device->takeInterruptReport(expected));
    device->pressButton(2, 1);
    uint8_t report[8];
    // The fill value makes any byte the driver does not write stand out in the comparison.
    std::memset(report, 0xAA, sizeof(report));
    ASSERT_TRUE(io->GetButtonStatus(report));
    EXPECT_EQ(std::vector<uint8_t>(report, report + 8), std::vector<uint8_t>(expected, expected + 8));
    // Nothing pressed: the service answers "pending" and the request stays
    // outstanding, so the next read waits for it instead of asking again.
    std::memset(report, 0xAA, sizeof(report));
    EXPECT_TRUE(io->GetButtonStatus(report));
    // Eight zeros show that the driver cleared the whole report, as the buffer held 0xAA before
    // the call.
    EXPECT_EQ(std::count(report, report + 8, 0), 8);
    EXPECT_TRUE(io->GetButtonStatus(report));
    EXPECT_EQ(std::count(report, report + 8, 0), 8);
    // Three reads make two interrupt requests: one for the press and one left pending, which the
    // third read goes on waiting for.
    EXPECT_EQ(service.Requests(5), 2u);
}

}  // namespace
