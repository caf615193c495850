// The messages and shared areas of the local companion service. Requests
// and replies are System V messages of a type and 16 payload bytes in the
// host's byte order; data move through five POSIX shared-memory areas.
#ifndef KS_COMPANION_TK_MESSAGE_H
#define KS_COMPANION_TK_MESSAGE_H

#include <cstddef>
#include <cstdint>

enum TKMSGTYPE : long {
    TKMSG_CONTROL_OUT = 2,
    TKMSG_BULK_IN = 3,
    TKMSG_BULK_OUT = 4,
    TKMSG_INTERRUPT_IN = 5,
    TKMSG_CONTROL_OUT_REPLY = 7,
    TKMSG_BULK_IN_REPLY = 8,
    TKMSG_BULK_OUT_REPLY = 9,
    TKMSG_INTERRUPT_IN_REPLY = 10,
};

constexpr size_t TKMSG_PAYLOAD_SIZE = 16;
constexpr size_t TKMSG_WAIT_FLAG_OFFSET = 0;   // interrupt requests: 1 when the caller waits
constexpr size_t TKMSG_ZERO_OFFSET = 4;        // int, 0
constexpr size_t TKMSG_SETUP_OFFSET = 8;       // control requests: 8-byte setup packet
constexpr size_t TKMSG_COUNT_OFFSET = 8;       // bulk and interrupt requests: bytes asked or offered
constexpr size_t TKMSG_STATUS_OFFSET = 8;      // replies: status
constexpr size_t TKMSG_DELIVERED_OFFSET = 12;  // replies: bytes delivered

constexpr uint32_t TKMSG_STATUS_DONE = 0;
constexpr uint32_t TKMSG_STATUS_PENDING = 0x40000000;

struct msgTK {
    long mtype;
    uint8_t payload[TKMSG_PAYLOAD_SIZE];
};

// Project identifiers for ftok on the device file.
constexpr int TKMSG_SEND_PROJECT = 77;     // requests the driver sends
constexpr int TKMSG_RECEIVE_PROJECT = 78;  // replies the driver receives

enum TKAreaIndex {
    TK_AREA_CONTROL_IN,
    TK_AREA_CONTROL_OUT,
    TK_AREA_BULK_IN,
    TK_AREA_BULK_OUT,
    TK_AREA_INTERRUPT_IN,
    TK_AREA_COUNT
};

struct TKAreaDescription {
    const char* shmName;
    size_t size;
    bool driverWrites;     // mapped for writing (else reading)
    const char* lockName;  // file name inside the private lock folder
};

// The five areas, in the order of TKAreaIndex.
extern const TKAreaDescription TKAreas[TK_AREA_COUNT];

constexpr uint32_t TK_BULK_AREA_SIZE = 131072;

#endif
