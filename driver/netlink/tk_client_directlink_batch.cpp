// A command with data coming in, its requests sent together.
//
// Asked for one at a time, every transfer costs a full round trip with a
// wake-up on both ends; a colour page over the link is hundreds of them.
// The peer serves requests strictly in the order they arrive, so the
// command and all bulk-in pieces of its data can be asked for at once and
// the replies read back in that order, each checked before its data are
// taken. The status is asked for once the reply header of the last piece
// has been accepted, so that its round trip overlaps the last piece's
// bytes; a spoiled reply is never followed by a request.
#include <vector>

#include "log/driver_log.h"
#include "netlink/tk_client_directlink.h"

bool CTKClient_DIRECTLINK::CommandIn(uint8_t* block, uint32_t blockLength, uint8_t* data, uint32_t length,
                                     uint32_t statusLength)
{
    m_dwStatusAsked = 0;
    if (m_iSocket == -1 || block == nullptr || (length != 0 && data == nullptr))
        return false;
    std::vector<uint8_t>& wire = m_Requests;
    wire.clear();
    auto ask = [&](TKIOTYPE type, uint32_t size) {
        usbip_header request;
        packTKHeader(&request, type, size);
        const size_t at = wire.size();
        wire.resize(at + USBIP_HEADER_SIZE);
        PackUsbipHeader(request, wire.data() + at);
    };
    ask(TKIO_CONTROL_OUT, blockLength);
    const uint32_t first = m_dwSequence;
    wire.insert(wire.end(), block, block + blockLength);
    for (uint64_t done = 0; done < length;) {
        const uint32_t piece = PieceLength(length, done);
        if (m_dwBulkInPieceSize != 0)
            DbgPrintf(2, " change transfer to = %d", static_cast<int>(piece));
        ask(TKIO_BULK_IN, piece);
        done += piece;
    }
    if (SyncWrite(wire.data(), wire.size()) != static_cast<ssize_t>(wire.size()))
        return false;

    uint32_t sequence = first;
    if (!ReceiveReplyTo(sequence, blockLength, true))
        return false;
    for (uint64_t done = 0; done < length;) {
        const uint32_t piece = PieceLength(length, done);
        if (!ReceiveReplyTo(++sequence, piece, false))
            return false;
        if (done + piece == length && statusLength != 0 && !AskStatus(statusLength))
            return false;
        if (SyncRead(data + done, piece) != static_cast<ssize_t>(piece))
            return false;
        done += piece;
    }
    return true;
}

bool CTKClient_DIRECTLINK::AskStatus(uint32_t length)
{
    usbip_header request;
    packTKHeader(&request, TKIO_BULK_IN, length);
    if (!SendRequest(request))
        return false;
    m_dwStatusAsked = request.seqnum;
    m_dwStatusLength = length;
    return true;
}

bool CTKClient_DIRECTLINK::TakeStatus(uint8_t* status, uint32_t length)
{
    const uint32_t sequence = m_dwStatusAsked;
    m_dwStatusAsked = 0;
    if (m_iSocket == -1 || sequence == 0 || length != m_dwStatusLength || status == nullptr)
        return false;
    return ReceiveReplyTo(sequence, length, false) && SyncRead(status, length) == static_cast<ssize_t>(length);
}
