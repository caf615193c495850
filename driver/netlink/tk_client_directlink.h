// The socket side of the network link: connects to the companion service,
// checks its greeting and carries one USB transfer at a time in 52-byte
// request and reply headers. Every reply is checked (command, sequence
// number, length) before its data is used; a failed transfer leaves the
// stream in an unknown state, so the owner must disconnect after one.
#ifndef KS_NETLINK_TK_CLIENT_DIRECTLINK_H
#define KS_NETLINK_TK_CLIENT_DIRECTLINK_H

#include <cstdint>
#include <sys/types.h>

#include <string>
#include <vector>

#include "netlink/tk_io_types.h"
#include "netlink/usbip_header.h"
#include "os/ks_obj.h"

class CTKClient_DIRECTLINK : public KSObj {
public:
    CTKClient_DIRECTLINK();
    ~CTKClient_DIRECTLINK();

    CTKClient_DIRECTLINK(const CTKClient_DIRECTLINK&) = delete;
    CTKClient_DIRECTLINK& operator=(const CTKClient_DIRECTLINK&) = delete;

    // Connects and checks the greeting against the expected identity; a
    // service that turns the connection away while it may still be closing
    // this process's last connection to it is tried again within the
    // settle time, and one busy with another host fails at once.
    bool Connect(const char* address, uint16_t port, uint16_t vid, uint16_t pid, const char* serial,
                 int timeoutSeconds);
    // Closes the connection when open.
    void Disconnect();
    bool IsConnected() const { return m_iSocket != -1; }
    // The greeting check of the last Connect (NETLINK_GREETING_*).
    int LastGreetingStatus() const { return m_iGreetingStatus; }

    // One transfer. Interrupt-in moves nothing and succeeds.
    bool Io(TKIOTYPE type, uint8_t* data, uint32_t length);
    // The command and the data coming in for it: the block and every
    // bulk-in piece are asked for in one send, then the replies are taken
    // in order. The bytes on the wire are those of the transfers one by
    // one; only the waits between them go. With a status length, the
    // status is asked for as soon as the last piece's reply header has
    // been accepted; `TakeStatus` then reads its reply.
    bool CommandIn(uint8_t* block, uint32_t blockLength, uint8_t* data, uint32_t length, uint32_t statusLength);
    bool StatusAsked() const { return m_dwStatusAsked != 0; }
    bool TakeStatus(uint8_t* status, uint32_t length);
    // A standard get-descriptor request of `type` answered by exactly `length` bytes.
    bool GetDescriptor(uint8_t type, uint16_t length, uint8_t* buffer);

    // Exactly `size` bytes, or -1.
    ssize_t SyncRead(uint8_t* buffer, size_t size);
    ssize_t SyncWrite(const uint8_t* data, size_t size);

    void SetEndpointAddress(uint8_t bulkIn, uint8_t bulkOut, uint8_t interruptIn);
    void SetBulkInPieceSize(uint32_t size) { m_dwBulkInPieceSize = size; }
    uint32_t GetSequenceNumber() const { return m_dwSequence; }

    // Fills a request header for one transfer with the next sequence number.
    void packTKHeader(usbip_header* header, TKIOTYPE type, uint32_t length);

private:
    bool OpenSocket(int timeoutSeconds);
    bool StartConnect(const char* address, uint16_t port);
    bool ConnectOnce(const char* address, uint16_t port, uint16_t vid, uint16_t pid, const char* serial,
                     int timeoutSeconds, bool* turnedAway);
    // `turnedAway`: refused at once (busy, refused, closed), worth another try.
    int ReceiveGreeting(uint16_t vid, uint16_t pid, const char* serial, bool* turnedAway);
    void CloseSocket();
    bool WaitFor(short events, int milliseconds);
    bool SendRequest(const usbip_header& request);
    bool ReceiveReply(const usbip_header& request, uint32_t dataLength, bool outDirection);
    bool ReceiveReplyTo(uint32_t sequence, uint32_t dataLength, bool outDirection);
    uint32_t PieceLength(uint32_t length, uint64_t done) const;
    bool AskStatus(uint32_t length);
    bool ReadInPieces(uint8_t* data, uint32_t length);
    bool WriteOut(TKIOTYPE type, uint8_t* data, uint32_t length);

    int m_iSocket;
    int m_iGreetingStatus;
    // The service of the connection that passed its greeting.
    std::string m_sPeerAddress;
    uint16_t m_wPeerPort;
    uint8_t m_byBulkInEndpoint;
    uint8_t m_byBulkOutEndpoint;
    uint8_t m_byInterruptInEndpoint;
    uint32_t m_dwSequence;
    uint32_t m_dwBulkInPieceSize;  // 0: no splitting
    uint32_t m_dwStatusAsked;      // sequence number of a status asked ahead, 0: none
    uint32_t m_dwStatusLength;
    // The requests of one command; its storage is kept between commands.
    std::vector<uint8_t> m_Requests;
};

#endif
