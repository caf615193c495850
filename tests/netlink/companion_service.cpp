/*
 * Plays the service's end of the driver's local transport, with System V message queues for
 * requests and replies and POSIX shared memory for the data. The CompanionService constructor
 * makes both queues and the areas and then starts a thread, on which Serve takes each request,
 * lets the handler work on the mapped areas and posts the reply. ServiceLocks opens one lock file
 * per area; once it is passed to WatchLocks, Serve also counts the requests whose area another
 * process has locked. Both constructors can stop halfway, so callers check Ready() first.
 */
#include "companion_service.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nltest {
namespace {

// This table, kSizes and kLockFiles are indexed by ServiceArea, so their entries must keep the
// order of that enum.
const char* const kNames[kAreaCount] = {"/TLKServiceSHM_ControlIn", "/TLKServiceSHM_ControlOut",
                                        "/TLKServiceSHM_BulkIn", "/TLKServiceSHM_BulkOut",
                                        "/TLKServiceSHM_InterruptIn"};
const size_t kSizes[kAreaCount] = {64, 64, 131072, 131072, 64};

void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const char* const kLockFiles[kAreaCount] = {".TLKServicelockfile_ControlIn", ".TLKServicelockfile_ControlOut",
                                            ".TLKServicelockfile_BulkIn", ".TLKServicelockfile_BulkOut",
                                            ".TLKServicelockfile_InterruptIn"};

// The area a request's transfer uses.
int AreaOfRequest(long type)
{
    // No request type maps to the control-in area. The -1 for other types makes Serve skip the
    // lock check.
    switch (type) {
    case 2: return kControlOut;
    case 3: return kBulkIn;
    case 4: return kBulkOut;
    case 5: return kInterruptIn;
    default: return -1;
    }
}

bool IsPrivateFolder(const char* path)
{
    // lstat does not follow a symbolic link, so a link to a private folder is refused too. Mode
    // 0700 passes, 0750 does not.
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool LockWhole(int fd, int command)
{
    // lockf counts from the current offset, and length 0 reaches to the end of the file however it
    // grows. The seek to 0 makes every user of this function lock the same range.
    return lseek(fd, 0, SEEK_SET) == 0 && lockf(fd, command, 0) == 0;
}

}  // namespace

std::string ServiceLocks::Folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return std::string(runtime) + "/TLKService";
    // Else in the home folder the password database gives the user.
    const passwd* pw = getpwuid(geteuid());
    return std::string(pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "") + "/.TLKService";
}

const char* ServiceLocks::FileName(int area)
{
    return kLockFiles[area];
}

ServiceLocks::ServiceLocks()
{
    // Marks every file as not open before the first early return, because the destructor and the
    // lock methods test for that.
    for (int& fd : fds_)
        fd = -1;
    const std::string folder = Folder();
    // A folder that already exists is accepted here and judged by the private-folder check that
    // follows.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    if (!IsPrivateFolder(folder.c_str()))
        return;
    for (int i = 0; i < kAreaCount; ++i) {
        fds_[i] = open((folder + "/" + kLockFiles[i]).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fds_[i] < 0)
            return;
    }
    ready_ = true;
}

ServiceLocks::~ServiceLocks()
{
    for (int fd : fds_)
        if (fd >= 0)
            close(fd);
}

// Waits without a time limit until the lock is free.
bool ServiceLocks::Hold(int area)
{
    return fds_[area] >= 0 && LockWhole(fds_[area], F_LOCK);
}

void ServiceLocks::Release(int area)
{
    if (fds_[area] >= 0)
        LockWhole(fds_[area], F_ULOCK);
}

bool ServiceLocks::HeldByOther(int area) const
{
    if (fds_[area] < 0 || lseek(fds_[area], 0, SEEK_SET) != 0)
        return false;
    // F_TEST also succeeds on a lock this process holds itself, so only a client in another
    // process can be seen. The errno test keeps other failures from counting as a held lock.
    return lockf(fds_[area], F_TEST, 0) != 0 && (errno == EACCES || errno == EAGAIN);
}

const char* CompanionService::AreaName(int area)
{
    return kNames[area];
}

size_t CompanionService::AreaSize(int area)
{
    return kSizes[area];
}

CompanionService::CompanionService(const std::string& deviceFile, Handler handler, int mode, int areaMode)
    : handler_(std::move(handler))
{
    for (auto& c : counts_)
        c = 0;
    for (int i = 0; i < kAreaCount; ++i) {
        fds_[i] = -1;
        maps_[i] = nullptr;
    }
    // ftok works from an existing file, so the device file must be written before the service is
    // made.
    const key_t requests = ftok(deviceFile.c_str(), 77);
    const key_t replies = ftok(deviceFile.c_str(), 78);
    requestQueue_ = msgget(requests, IPC_CREAT | mode);
    replyQueue_ = msgget(replies, IPC_CREAT | mode);
    if (requestQueue_ < 0 || replyQueue_ < 0)
        return;
    // The queues may have been left by an earlier run with another mode.
    msqid_ds info;
    // msgget applies the mode only to a queue it creates, so the mode is set again here.
    for (int q : {requestQueue_, replyQueue_}) {
        if (msgctl(q, IPC_STAT, &info) == 0) {
            info.msg_perm.mode = static_cast<unsigned short>(mode);
            msgctl(q, IPC_SET, &info);
        }
    }
    for (int i = 0; i < kAreaCount; ++i) {
        // Removes an area left over from an earlier run, so that the exclusive create below can
        // succeed with a fresh one.
        shm_unlink(kNames[i]);
        fds_[i] = shm_open(kNames[i], O_RDWR | O_CREAT | O_EXCL, 0600);
        // The umask can remove bits from the mode given to shm_open; fchmod sets areaMode exactly.
        if (fds_[i] < 0 || fchmod(fds_[i], static_cast<mode_t>(areaMode)) != 0 ||
            ftruncate(fds_[i], off_t(kSizes[i])) != 0)
            return;
        void* m = mmap(nullptr, kSizes[i], PROT_READ | PROT_WRITE, MAP_SHARED, fds_[i], 0);
        if (m == MAP_FAILED)
            return;
        maps_[i] = static_cast<uint8_t*>(m);
    }
    ready_ = true;
    // Started last, since Serve uses the queues and maps without checking them.
    thread_ = std::thread([this] { Serve(); });
}

CompanionService::~CompanionService()
{
    // The thread must have ended before the queues are removed and the areas unmapped, because
    // Serve and the handler use both.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (requestQueue_ >= 0)
        msgctl(requestQueue_, IPC_RMID, nullptr);
    if (replyQueue_ >= 0)
        msgctl(replyQueue_, IPC_RMID, nullptr);
    for (int i = 0; i < kAreaCount; ++i) {
        if (maps_[i] != nullptr)
            munmap(maps_[i], kSizes[i]);
        if (fds_[i] >= 0)
            close(fds_[i]);
        shm_unlink(kNames[i]);
    }
}

unsigned CompanionService::Requests(long type) const
{
    return type >= 0 && type < 11 ? counts_[type].load() : 0;
}

void CompanionService::Serve()
{
    while (!stop_) {
        ServiceMessage m;
        // Type 0 takes the oldest request of whatever type. IPC_NOWAIT keeps the thread from
        // blocking here, so it sees stop_ after a sleep of about half a millisecond.
        const ssize_t n = msgrcv(requestQueue_, &m, sizeof(m.payload), 0, IPC_NOWAIT);
        if (n < 0) {
            usleep(500);
            continue;
        }
        ServiceRequest request;
        request.type = m.type;
        request.waitFlag = m.payload[0];
        // count and setup read the same payload bytes from offset 8 on; the request type decides
        // which of them has meaning.
        request.count = Get32(m.payload + 8);
        std::memcpy(request.setup, m.payload + 8, 8);
        if (m.type >= 0 && m.type < 11)
            ++counts_[m.type];
        const int area = AreaOfRequest(m.type);
        // The lock is tested before the handler runs, while the client is still waiting for its
        // reply.
        const ServiceLocks* locks = locks_.load();
        if (locks != nullptr && area >= 0 && locks->HeldByOther(area))
            ++underLock_;
        const ServiceReply r = handler_(request, maps_);
        if (!r.send)
            continue;
        ServiceMessage reply;
        std::memset(&reply, 0, sizeof(reply));
        // A reply's type is the request's plus 5: a bulk-in request of type 3 is answered with
        // type 8.
        reply.type = m.type + 5;
        Put32(reply.payload + 8, r.status);
        Put32(reply.payload + 12, r.delivered);
        msgsnd(replyQueue_, &reply, sizeof(reply.payload), 0);
    }
}

}  // namespace nltest
