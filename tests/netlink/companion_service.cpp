#include "companion_service.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace nltest {
namespace {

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

}  // namespace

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
    const key_t requests = ftok(deviceFile.c_str(), 77);
    const key_t replies = ftok(deviceFile.c_str(), 78);
    requestQueue_ = msgget(requests, IPC_CREAT | mode);
    replyQueue_ = msgget(replies, IPC_CREAT | mode);
    if (requestQueue_ < 0 || replyQueue_ < 0)
        return;
    // The queues may have been left by an earlier run with another mode.
    msqid_ds info;
    for (int q : {requestQueue_, replyQueue_}) {
        if (msgctl(q, IPC_STAT, &info) == 0) {
            info.msg_perm.mode = static_cast<unsigned short>(mode);
            msgctl(q, IPC_SET, &info);
        }
    }
    for (int i = 0; i < kAreaCount; ++i) {
        shm_unlink(kNames[i]);
        fds_[i] = shm_open(kNames[i], O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fds_[i] < 0 || fchmod(fds_[i], static_cast<mode_t>(areaMode)) != 0 ||
            ftruncate(fds_[i], off_t(kSizes[i])) != 0)
            return;
        void* m = mmap(nullptr, kSizes[i], PROT_READ | PROT_WRITE, MAP_SHARED, fds_[i], 0);
        if (m == MAP_FAILED)
            return;
        maps_[i] = static_cast<uint8_t*>(m);
    }
    ready_ = true;
    thread_ = std::thread([this] { Serve(); });
}

CompanionService::~CompanionService()
{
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
        const ssize_t n = msgrcv(requestQueue_, &m, sizeof(m.payload), 0, IPC_NOWAIT);
        if (n < 0) {
            usleep(500);
            continue;
        }
        ServiceRequest request;
        request.type = m.type;
        request.waitFlag = m.payload[0];
        request.count = Get32(m.payload + 8);
        std::memcpy(request.setup, m.payload + 8, 8);
        if (m.type >= 0 && m.type < 11)
            ++counts_[m.type];
        const ServiceReply r = handler_(request, maps_);
        if (!r.send)
            continue;
        ServiceMessage reply;
        std::memset(&reply, 0, sizeof(reply));
        reply.type = m.type + 5;
        Put32(reply.payload + 8, r.status);
        Put32(reply.payload + 12, r.delivered);
        msgsnd(replyQueue_, &reply, sizeof(reply.payload), 0);
    }
}

}  // namespace nltest
