// The client side of the local companion service: each USB transfer is one
// request message and one reply message, its data passing through the
// shared area of that transfer, which a lock file guards against the
// service and other processes meanwhile.
#ifndef KS_COMPANION_TK_CLIENT_H
#define KS_COMPANION_TK_CLIENT_H

#include <cstdint>

#include "companion/tk_message.h"
#include "os/ks_lockf.h"
#include "os/ks_obj.h"

struct TKAreaSlot {
    int fd;        // -1 when closed
    uint8_t* map;  // null when not mapped
    lockf_Info lock;
};

class CTKClient : public KSObj {
public:
    CTKClient();
    ~CTKClient();

    CTKClient(const CTKClient&) = delete;
    CTKClient& operator=(const CTKClient&) = delete;

    // Both queues, keyed on the device file. False with the reason in `error`.
    bool InitMsgQueue(const char* deviceFile, const char** error);
    // The five areas (made by the service) and their lock files.
    bool InitSharedMemory(const char** error);
    void Release();

    // Message types 2 (control out), 3 (bulk in) and 4 (bulk out).
    bool Io(long type, uint8_t* data, uint32_t length);
    // Interrupt in: with `wait`, a request stays outstanding across calls and
    // a call without a reply within `seconds` succeeds with no data.
    bool InterruptIn(bool wait, int seconds, uint8_t* buffer, uint32_t size);

    bool sendMsgToQueue(const msgTK& message);
    // 1 on a message, 0 on time-out, -1 on an error. `seconds` 0 waits for
    // the reply bound instead of for ever.
    int getMsgFromQueue(long type, msgTK* message, int seconds);

    // The longest a reply or a pending transfer is waited for; tests shorten it.
    static void SetReplyWaitMs(int milliseconds);
    static int GetReplyWaitMs();

private:
    bool Lock(TKAreaIndex area);
    void Unlock(TKAreaIndex area);
    void DrainStaleReplies();
    bool ControlOut(const uint8_t* data, uint32_t length);
    bool BulkOut(const uint8_t* data, uint32_t length);
    bool BulkIn(uint8_t* data, uint32_t length);
    bool BulkOutPiece(const uint8_t* data, uint32_t length);
    int BulkInPiece(uint8_t* data, uint32_t ask);
    bool WaitReplyStatus(long type, msgTK* reply);

    int m_iSendQueue;
    int m_iReceiveQueue;
    TKAreaSlot m_Areas[TK_AREA_COUNT];
    uint32_t m_dwUnused;
    uint32_t m_dwInterruptOutstanding;
    // A queue is removed on release only when this client made it.
    bool m_bCreatedSendQueue;
    bool m_bCreatedReceiveQueue;
};

#endif
