// A small stand-in for the local companion service, for tests: it makes the
// two message queues and five shared areas the driver's local transport
// opens, and answers each request through a handler. Its message layout is
// written here from the protocol, not taken from the driver.
#ifndef KS_TESTS_NETLINK_COMPANION_SERVICE_H
#define KS_TESTS_NETLINK_COMPANION_SERVICE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace nltest {

struct ServiceMessage {
    long type;
    uint8_t payload[16];
};

enum ServiceArea { kControlIn, kControlOut, kBulkIn, kBulkOut, kInterruptIn, kAreaCount };

struct ServiceRequest {
    long type = 0;
    uint32_t count = 0;    // bytes asked or offered
    uint8_t waitFlag = 0;  // interrupt requests
    uint8_t setup[8] = {};
};

struct ServiceReply {
    bool send = true;  // false: no reply at all
    uint32_t status = 0;
    uint32_t delivered = 0;
};

// The service's side of the area lock files, as the driver's README asks
// of a companion service: one lock file per area in the user's private
// lock folder, each locked whole with lockf from its start while the
// service uses the area on its own.
class ServiceLocks {
public:
    ServiceLocks();
    ~ServiceLocks();
    bool Ready() const { return ready_; }
    // The folder by the README's rule (not by asking the driver).
    static std::string Folder();
    static const char* FileName(int area);
    bool Hold(int area);
    void Release(int area);
    // True while another process holds the area's lock.
    bool HeldByOther(int area) const;

private:
    int fds_[kAreaCount];
    bool ready_ = false;
};

class CompanionService {
public:
    using Handler = std::function<ServiceReply(const ServiceRequest&, uint8_t* const* areas)>;
    // `deviceFile` keys the queues; the modes are given to the queues and areas.
    CompanionService(const std::string& deviceFile, Handler handler, int queueMode = 0600, int areaMode = 0600);
    ~CompanionService();
    bool Ready() const { return ready_; }
    unsigned Requests(long type) const;
    // With the lock files, every request is checked for the lock its
    // client must hold on the request's area while the service answers.
    void WatchLocks(const ServiceLocks* locks) { locks_.store(locks); }
    unsigned RequestsUnderLock() const { return underLock_.load(); }

    static const char* AreaName(int area);
    static size_t AreaSize(int area);

private:
    void Serve();
    int requestQueue_ = -1, replyQueue_ = -1;
    int fds_[kAreaCount];
    uint8_t* maps_[kAreaCount];
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> counts_[11];
    std::atomic<const ServiceLocks*> locks_{nullptr};
    std::atomic<unsigned> underLock_{0};
    bool ready_ = false;
    std::thread thread_;
};

}  // namespace nltest

#endif
