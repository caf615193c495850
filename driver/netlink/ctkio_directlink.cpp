// Opening, closing, command exchanges and push buttons of the network link.
#include "netlink/ctkio_directlink.h"

#include <cstring>
#include <new>

#include "ks_status.h"
#include "log/driver_log.h"

namespace {

constexpr uint32_t kButtonBlockSize = 20;
constexpr uint32_t kButtonReportSize = 8;
// The eight report bytes start at byte 4 of the block, so bytes 4 to 11 of the 20 received are
// handed on.
constexpr uint32_t kButtonReportOffset = 4;
// The status that ends every command exchange.
constexpr uint32_t kStatusSize = 3;
// Seconds the socket waits in a blocking receive (the socket is
// non-blocking, so this only mirrors the greeting's bound).
constexpr int kReceiveTimeoutSeconds = 3;

}  // namespace

CTKIO_DIRECTLINK::CTKIO_DIRECTLINK() : m_pClient(nullptr), m_byConnected(0), m_bLinkLost(false)
{
}

CTKIO_DIRECTLINK::~CTKIO_DIRECTLINK()
{
    // Must run before the delete, because TerminateDevice still uses the client to disconnect. The
    // qualified name makes plain that this class's version runs, as it does in any case during
    // destruction.
    CTKIO_DIRECTLINK::TerminateDevice();
    delete m_pClient;
    m_pClient = nullptr;
}

// Returns an initialised object that the caller owns, or null when the allocation or the
// initialisation fails. A half-opened object is deleted here, and its destructor closes whatever
// was opened.
IoObject* CTKIO_DIRECTLINK::Create(KsDrvDeviceInformation* record)
{
    CTKIO_DIRECTLINK* io = new (std::nothrow) CTKIO_DIRECTLINK();
    if (io == nullptr)
        return nullptr;
    if (!io->InitializeDevice(record)) {
        delete io;
        return nullptr;
    }
    return io;
}

// Starts with a fresh client each time and reads address, port and identity from
// m_DeviceInformation, which must therefore be filled in before. The same stored record lets
// EnsureLink reconnect later without help from the caller. On failure the client is deleted and
// the pointer is null.
bool CTKIO_DIRECTLINK::Open()
{
    delete m_pClient;
    m_pClient = new (std::nothrow) CTKClient_DIRECTLINK();
    if (m_pClient == nullptr)
        return false;
    const KsDrvDeviceInformation& d = m_DeviceInformation;
    if (!m_pClient->Connect(d.szLinkAddress, d.wLinkPort, d.InformationBlock.USB.wVID, d.InformationBlock.USB.wPID,
                            d.szSerialNumber, kReceiveTimeoutSeconds)) {
        delete m_pClient;
        m_pClient = nullptr;
        return false;
    }
    m_pClient->SetEndpointAddress(d.byBulkInEndpoint, d.byBulkOutEndpoint, d.byInterruptInEndpoint);
    m_pClient->SetBulkInPieceSize(d.dwBulkMaxTransferSize);
    m_byConnected = 1;
    m_bLinkLost = false;
    return true;
}

bool CTKIO_DIRECTLINK::InitializeDevice(const KsDrvDeviceInformation* info)
{
    DbgPrintf(2, "=>CTKIO_DIRECTLINK::InitializeDevice");
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    // A null record reuses the stored one. The second test skips copying the record onto itself,
    // since memcpy must not be given overlapping memory.
    if (info != nullptr && info != &m_DeviceInformation)
        std::memcpy(&m_DeviceInformation, info, sizeof(m_DeviceInformation));
    bool ok = Open();
    // The base class is initialised only over an open link. If that step fails, the link stays
    // open until TerminateDevice or the destructor closes it.
    if (ok)
        ok = IoObject::InitializeDevice(&m_DeviceInformation);
    else
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    DbgPrintf(2, "<=CTKIO_DIRECTLINK::InitializeDevice");
    return ok;
}

bool CTKIO_DIRECTLINK::TerminateDevice()
{
    {
        std::lock_guard<std::recursive_mutex> guard(IoMutex());
        if (m_pClient != nullptr && m_byConnected)
            m_pClient->Disconnect();
        m_byConnected = 0;
        // Clearing the mark tells a wanted close from a lost link: after TerminateDevice,
        // EnsureLink refuses to reconnect by itself, and InitializeDevice has to be called again.
        m_bLinkLost = false;
    }
    return IoObject::TerminateDevice();
}

bool CTKIO_DIRECTLINK::CheckDevice()
{
    // False once a failure dropped the link, so that IoLockStart opens it again.
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    return m_byConnected != 0;
}

// Disconnects but keeps the client object, and marks the link as lost so that the next exchange
// may open it again. Both callers hold the I/O mutex.
void CTKIO_DIRECTLINK::DropLink()
{
    DbgPrintf(1, " network link dropped after a failed transfer");
    if (m_pClient != nullptr)
        m_pClient->Disconnect();
    m_byConnected = 0;
    m_bLinkLost = true;
}

// Decides between three states: a connected link is used as it is, a lost one gets a single
// attempt to open, and one that was never opened or was closed on purpose is refused.
bool CTKIO_DIRECTLINK::EnsureLink()
{
    if (m_byConnected)
        return true;
    if (m_bLinkLost && Open()) {
        DbgPrintf(1, " network link opened again");
        return true;
    }
    DbgPrintf(1, "Not connected.");
    return false;
}

// With data coming in, the block is held back and sent together with the
// requests for the data, and the status is asked for while the last piece
// is still coming (`CommandIn`): one round trip for the whole command
// instead of one per transfer. Every other exchange goes transfer by
// transfer.
bool CTKIO_DIRECTLINK::Exchange(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize, bool* transferFailed)
{
    PhaseTransfers link;
    link.bulkOut = [this](uint8_t* p, uint32_t n) { return m_pClient->Io(TKIO_BULK_OUT, p, n); };
    uint8_t* held = nullptr;
    uint32_t heldLength = 0;
    // Without incoming data the block goes out at once. Otherwise only its pointer and length are
    // kept and success is reported, so a failure to send it shows up in the first bulk read.
    link.controlOut = [&](uint8_t* p, uint32_t n) {
        if (inSize == 0)
            return m_pClient->Io(TKIO_CONTROL_OUT, p, n);
        held = p;
        heldLength = n;
        return true;
    };
    link.bulkIn = [&](uint8_t* p, uint32_t n) {
        if (held != nullptr) {
            uint8_t* block = held;
            // Cleared before the call so that only the first read carries the command. Later reads
            // either collect the status that was already asked for or run as ordinary transfers.
            held = nullptr;
            return m_pClient->CommandIn(block, heldLength, p, n, kStatusSize);
        }
        if (m_pClient->StatusAsked())
            return m_pClient->TakeStatus(p, n);
        return m_pClient->Io(TKIO_BULK_IN, p, n);
    };
    return ExchangeInPhases(link, command, data, inSize, outSize, transferFailed);
}

// The command needs at least 12 readable bytes, because the trace prints that many whatever the
// command is.
bool CTKIO_DIRECTLINK::DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    DbgPrintf(2,
              "=>CTKIO_DIRECTLINK::DoIo  cmd=0x%02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  "
              "%02X",
              command[0], command[1], command[2], command[3], command[4], command[5], command[6], command[7],
              command[8], command[9], command[10], command[11]);
    bool ok = false;
    // Starts as true so that a link that could not be opened counts as a failed transfer and sets
    // the error status, although there is nothing to drop.
    bool transferFailed = true;
    if (EnsureLink()) {
        ok = Exchange(command, data, inSize, outSize, &transferFailed);
        // Only a failed transfer costs the connection. When the exchange returns false with this
        // flag cleared, the link stays open and the status word is left as the exchange set it.
        if (transferFailed)
            DropLink();
    }
    if (transferFailed)
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    DbgPrintf(2, "<=CTKIO_DIRECTLINK::DoIo ret=%d", ok ? 1 : 0);
    return ok;
}

// The report may be null; otherwise it must have room for 8 bytes. It is zeroed before the read,
// so after a failure the caller sees zeros and not an old report.
bool CTKIO_DIRECTLINK::GetButtonStatus(uint8_t* report)
{
    DbgPrintf(2, "=>CTKIO_DIRECTLINK::GetButtonStatus");
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    if (report != nullptr)
        std::memset(report, 0, kButtonReportSize);
    uint8_t block[kButtonBlockSize] = {};
    bool ok = EnsureLink() && m_pClient->Io(TKIO_BULK_IN, block, kButtonBlockSize);
    if (ok) {
        if (report != nullptr)
            std::memcpy(report, block + kButtonReportOffset, kButtonReportSize);
    } else {
        // Tells the two causes of failure apart: if EnsureLink failed there is no connection to
        // drop, while a failed read on an open link must drop it so that the next call reconnects.
        if (m_byConnected)
            DropLink();
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    }
    DbgPrintf(2, "<=CTKIO_DIRECTLINK::GetButtonStatus");
    return ok;
}
