/*
 * Carries scanner commands through the companion service instead of opening the USB device.
 * GetDeviceList builds at most one record from the device file, and Create turns a record into a
 * connected object. DoIo then lends three transfer functions to ExchangeInPhases, which runs the
 * command over them. The shared state is m_pClient, null until InitializeDevice succeeds in
 * opening the queues and areas; connecting, disconnecting and transfers use it under IoMutex.
 */
#include "companion/ctkio.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ks_status.h"
#include "log/driver_log.h"
#include "netlink/tlk_device_file.h"
#include "registry/device_table.h"

namespace {

constexpr uint32_t kButtonReportSize = 8;
constexpr int kButtonWaitSeconds = 1;

}  // namespace

CTKIO::CTKIO() : m_pClient(nullptr)
{
}

CTKIO::~CTKIO()
{
    // The qualified name pins the call to this class's version. It already leaves m_pClient null,
    // so the delete that follows finds nothing to free.
    CTKIO::TerminateDevice();
    delete m_pClient;
    m_pClient = nullptr;
}

// The outputs are cleared first, so an unreadable file, a failed allocation or an unknown device
// all give a null list and a count of 0. On success the caller receives an array and must free it
// with delete[].
void CTKIO::GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count)
{
    DbgPrintf(2, "=>CTKIO::GetDeviceList");
    *list = nullptr;
    *count = 0;
    TlkDeviceFile file;
    KsDrvDeviceInformation* record = nullptr;
    if (ReadTlkDeviceFile(&file))
        record = new (std::nothrow) KsDrvDeviceInformation[1];
    if (record != nullptr) {
        std::memset(record, 0, sizeof(*record));
        record->InformationBlock.USB.wVID = file.wVID;
        record->InformationBlock.USB.wPID = file.wPID;
        record->LinkType = KS_LINK_VIRTUAL_USB;
        // The lookup receives only the record, so the IDs and the link type have to be filled in
        // before it.
        if (MatchDefaultDeviceArray(record)) {
            // Each copy takes the size of the source field, so the record's field must be at least
            // as large. Check this when either structure changes.
            std::memcpy(record->szVendorName, file.szVendorName, sizeof(file.szVendorName));
            std::memcpy(record->szModelName, file.szProductName, sizeof(file.szProductName));
            std::memcpy(record->szSerialNumber, file.szSerialNo, sizeof(file.szSerialNo));
            std::memcpy(record->szLinkAddress, file.szIpAddr, sizeof(file.szIpAddr));
            record->wLinkPort = file.wPort;
            // The IDs are padded to four hex digits: 0x12AB and 0x34 give ".lockfile_12AB0034"
            // followed by the serial number.
            std::snprintf(record->szLockName, sizeof(record->szLockName), TK_LOCK_NAME_FORMAT, file.wVID, file.wPID,
                          file.szSerialNo);
            DbgPrintf(2, " device info LockName = %s", record->szLockName);
            *list = record;
            *count = 1;
        } else {
            delete[] record;
        }
    }
    DbgPrintf(2, "<=CTKIO::GetDeviceList");
}

// The caller owns the returned object. After a failed connection the destructor cleans up whatever
// InitializeDevice had opened.
IoObject* CTKIO::Create(KsDrvDeviceInformation* record)
{
    CTKIO* io = new (std::nothrow) CTKIO();
    if (io == nullptr)
        return nullptr;
    if (!io->InitializeDevice(record)) {
        delete io;
        return nullptr;
    }
    return io;
}

bool CTKIO::InitializeDevice(const KsDrvDeviceInformation* info)
{
    DbgPrintf(2, "=>CTKIO::InitializeDevice");
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    // A null info reconnects with the stored record. The address test avoids a memcpy of the
    // member onto itself, which is undefined for overlapping memory.
    if (info != nullptr && info != &m_DeviceInformation)
        std::memcpy(&m_DeviceInformation, info, sizeof(m_DeviceInformation));
    // An earlier client is dropped first, so calling this again replaces the connection rather
    // than adding one.
    delete m_pClient;
    m_pClient = new (std::nothrow) CTKClient();
    char path[TLK_PATH_MAX + 1];
    const char* error = "out of memory";
    // Each step runs only if the one before it succeeded. The preset error text is not logged when
    // the allocation or the path fails, because only the two Init calls print it.
    bool ok = m_pClient != nullptr && BuildTlkDeviceFilePath(path, sizeof(path));
    if (ok && !m_pClient->InitMsgQueue(path, &error)) {
        DbgPrintf(1, "InitMsgQueue: %s", error);
        ok = false;
    }
    if (ok && !m_pClient->InitSharedMemory(&error)) {
        DbgPrintf(1, "InitSharedMemory: %s", error);
        ok = false;
    }
    if (ok) {
        ok = IoObject::InitializeDevice(&m_DeviceInformation);
    } else {
        // Dropping the half-opened client makes later calls take their not-connected path instead
        // of using queues or areas that never opened.
        SetStatusWord(-VAZU_SYSTEM_ERROR);
        delete m_pClient;
        m_pClient = nullptr;
    }
    DbgPrintf(2, "<=CTKIO::InitializeDevice = %d", ok ? 1 : 0);
    return ok;
}

bool CTKIO::TerminateDevice()
{
    DbgPrintf(2, "=>CTKIO::TerminateDevice");
    {
        // The inner block ends the lock before the base class's TerminateDevice runs. A second
        // call finds a null client and skips the release.
        std::lock_guard<std::recursive_mutex> guard(IoMutex());
        if (m_pClient != nullptr)
            m_pClient->Release();
        delete m_pClient;
        m_pClient = nullptr;
    }
    DbgPrintf(2, "<=CTKIO::TerminateDevice");
    return IoObject::TerminateDevice();
}

bool CTKIO::CheckDevice()
{
    return true;
}

// The lambdas use m_pClient without a null test, so the caller must have checked it and must hold
// IoMutex until this returns, as DoIo does.
bool CTKIO::Exchange(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize, bool* transferFailed)
{
    PhaseTransfers link;
    link.controlOut = [this](uint8_t* p, uint32_t n) { return m_pClient->Io(TKMSG_CONTROL_OUT, p, n); };
    link.bulkIn = [this](uint8_t* p, uint32_t n) { return m_pClient->Io(TKMSG_BULK_IN, p, n); };
    link.bulkOut = [this](uint8_t* p, uint32_t n) { return m_pClient->Io(TKMSG_BULK_OUT, p, n); };
    return ExchangeInPhases(link, command, data, inSize, outSize, transferFailed);
}

// The log line reads twelve command bytes before anything else is tested, so command must point to
// at least that many.
bool CTKIO::DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    DbgPrintf(2,
              "=>CTKIO::DoIo  cmd=0x%02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X",
              command[0], command[1], command[2], command[3], command[4], command[5], command[6], command[7],
              command[8], command[9], command[10], command[11]);
    bool ok = false;
    // Starting with true makes the not-connected path set the status word. The word follows this
    // flag and not the return value, so a failed command whose transfers worked does not overwrite
    // it here.
    bool transferFailed = true;
    if (m_pClient == nullptr)
        DbgPrintf(1, "Not connected.");
    else
        ok = Exchange(command, data, inSize, outSize, &transferFailed);
    if (transferFailed)
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    DbgPrintf(2, "<=CTKIO::DoIo ret=%d", ok ? 1 : 0);
    return ok;
}

bool CTKIO::GetButtonStatus(uint8_t* report)
{
    DbgPrintf(2, "=>CTKIO::GetButtonStatus");
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    bool ok = false;
    if (report != nullptr) {
        // InterruptIn also succeeds when no button report arrives within the second. Clearing
        // first makes that case read as eight zero bytes instead of old contents.
        std::memset(report, 0, kButtonReportSize);
        ok = m_pClient != nullptr && m_pClient->InterruptIn(true, kButtonWaitSeconds, report, kButtonReportSize);
    }
    if (!ok)
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    DbgPrintf(2, "<=CTKIO::GetButtonStatus");
    return ok;
}
