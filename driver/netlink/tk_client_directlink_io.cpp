// One USB transfer carried in request and reply headers.
#include <algorithm>
#include <cstring>

#include "log/driver_log.h"
#include "netlink/netlink_reply_check.h"
#include "netlink/tk_client_directlink.h"

namespace {

// Six of the eight setup bytes. GetDescriptor puts the descriptor type into byte 3 and the length
// into bytes 6 and 7.
constexpr uint8_t kGetDescriptorSetup[6] = {0x80, 0x06, 0x00, 0x00, 0x00, 0x00};

}  // namespace

// Fills a request in host order; SendRequest does the swap to wire order. Each call uses up a new
// sequence number, and the reply is checked against that number, so every request needs its own
// call. A type outside the switch keeps endpoint, function and direction at the 0 left by memset.
void CTKClient_DIRECTLINK::packTKHeader(usbip_header* header, TKIOTYPE type, uint32_t length)
{
    std::memset(header, 0, sizeof(*header));
    header->command = USBIP_CMD_SUBMIT;
    header->seqnum = ++m_dwSequence;
    header->devid = TK_DEVICE_ID;
    header->flags = TK_FLAGS;
    header->length = length;
    std::memcpy(header->setup, TK_COMMAND_SETUP, sizeof(header->setup));
    switch (type) {
    case TKIO_CONTROL_OUT:
        header->ep = 0;
        header->function = TK_FUNCTION_CONTROL_OUT;
        header->direction = 0;
        break;
    case TKIO_BULK_IN:
        header->ep = m_byBulkInEndpoint;
        header->function = TK_FUNCTION_BULK;
        header->direction = 1;
        break;
    case TKIO_BULK_OUT:
        header->ep = m_byBulkOutEndpoint;
        header->function = TK_FUNCTION_BULK;
        header->direction = 0;
        break;
    // Interrupt-in shares the bulk function code, so only the endpoint number tells the two apart.
    case TKIO_INTERRUPT_IN:
        header->ep = m_byInterruptInEndpoint;
        header->function = TK_FUNCTION_BULK;
        header->direction = 1;
        break;
    }
}

// Requests from packTKHeader carry USBIP_CMD_SUBMIT, a command PackUsbipHeader knows, so its
// encoding is complete. SyncWrite gives the full size or -1, so a partly sent header counts as a
// failure.
bool CTKClient_DIRECTLINK::SendRequest(const usbip_header& request)
{
    uint8_t wire[USBIP_HEADER_SIZE];
    PackUsbipHeader(request, wire);
    return SyncWrite(wire, sizeof(wire)) == static_cast<ssize_t>(sizeof(wire));
}

bool CTKClient_DIRECTLINK::ReceiveReply(const usbip_header& request, uint32_t dataLength, bool outDirection)
{
    return ReceiveReplyTo(request.seqnum, dataLength, outDirection);
}

// Takes just the header off the stream. The data of an in transfer is still waiting behind it, and
// the caller must read it before the next request.
bool CTKClient_DIRECTLINK::ReceiveReplyTo(uint32_t sequence, uint32_t dataLength, bool outDirection)
{
    uint8_t wire[USBIP_HEADER_SIZE];
    if (SyncRead(wire, sizeof(wire)) != static_cast<ssize_t>(sizeof(wire)))
        return false;
    usbip_header reply;
    return CheckReplyHeader(wire, sequence, dataLength, outDirection, &reply);
}

// The next bulk-in piece of a transfer of `length` bytes of which `done` have come.
uint32_t CTKClient_DIRECTLINK::PieceLength(uint32_t length, uint64_t done) const
{
    // A piece size of 0 means no splitting. With 65536 and a length of 150000 the pieces are
    // 65536, 65536 and 18928. `done` must not exceed `length`, or the subtraction wraps.
    const uint32_t pieceSize = m_dwBulkInPieceSize != 0 ? m_dwBulkInPieceSize : length;
    return static_cast<uint32_t>(std::min<uint64_t>(pieceSize, length - done));
}

// The order is header, data, then the reply that confirms both. Out data goes in one request
// whatever its length; with length 0 only the header is sent, but the reply is still awaited.
bool CTKClient_DIRECTLINK::WriteOut(TKIOTYPE type, uint8_t* data, uint32_t length)
{
    usbip_header request;
    packTKHeader(&request, type, length);
    if (!SendRequest(request))
        return false;
    if (length != 0 && SyncWrite(data, length) != static_cast<ssize_t>(length))
        return false;
    return ReceiveReply(request, length, true);
}

bool CTKClient_DIRECTLINK::ReadInPieces(uint8_t* data, uint32_t length)
{
    // Without this exit the do loop would send one request for 0 bytes.
    if (length == 0)
        return true;
    uint64_t done = 0;
    do {
        const uint32_t piece = PieceLength(length, done);
        if (m_dwBulkInPieceSize != 0)
            DbgPrintf(2, " change transfer to = %d", static_cast<int>(piece));
        usbip_header request;
        packTKHeader(&request, TKIO_BULK_IN, piece);
        // Each piece is a full exchange of request, reply and data. The data must be drained
        // before the next round, or its bytes would be taken for the next reply header.
        if (!SendRequest(request) || !ReceiveReply(request, piece, false))
            return false;
        // On a failure here the earlier pieces stay in the caller's buffer, but no count of them
        // is given.
        if (SyncRead(data + done, piece) != static_cast<ssize_t>(piece))
            return false;
        done += piece;
    } while (done < length);
    return true;
}

bool CTKClient_DIRECTLINK::Io(TKIOTYPE type, uint8_t* data, uint32_t length)
{
    if (m_iSocket == -1)
        return false;
    if (length != 0 && data == nullptr)
        return false;
    switch (type) {
    case TKIO_CONTROL_OUT:
    case TKIO_BULK_OUT:
        return WriteOut(type, data, length);
    case TKIO_BULK_IN:
        return ReadInPieces(data, length);
    case TKIO_INTERRUPT_IN:
        return true;
    }
    return false;
}

bool CTKClient_DIRECTLINK::GetDescriptor(uint8_t type, uint16_t length, uint8_t* buffer)
{
    if (m_iSocket == -1)
        return false;
    usbip_header request;
    // Starts from a bulk-in header for its sequence number, length and fixed fields, then replaces
    // endpoint, function and setup packet to make it a control read on endpoint 0.
    packTKHeader(&request, TKIO_BULK_IN, length);
    request.ep = 0;
    request.function = TK_FUNCTION_GET_DESCRIPTOR;
    request.direction = 1;
    std::memcpy(request.setup, kGetDescriptorSetup, sizeof(kGetDescriptorSetup));
    request.setup[3] = type;
    // The length goes low byte first, as in every USB setup packet: 0x0120 becomes 0x20, 0x01.
    request.setup[6] = static_cast<uint8_t>(length & 0xFF);
    request.setup[7] = static_cast<uint8_t>(length >> 8);
    if (!SendRequest(request) || !ReceiveReply(request, length, false))
        return false;
    // Succeeds only when exactly `length` bytes arrive, so callers must ask for the size the peer
    // will really send.
    return SyncRead(buffer, length) == static_cast<ssize_t>(length);
}
