/*
 * Holds the transport-independent half of a device object: the stored command blocks, the status
 * word and the reply checks. The constructor fills the blocks once; Exchange later takes the lock
 * and passes one of them to the derived class's DoIo. A transport can judge the reply with
 * CheckDataControlID and HandleStatusBlock, and a check condition leads from there into
 * RequestSense on the same thread. Several virtual hooks simply succeed here, while IoLockStart
 * uses them to reopen a device that fails its check.
 */
#include "transport/io_object.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/scanner_manager.h"

IoObject::IoObject()
    : m_bySoftMultiFeed(0),
      m_byStoredMultiFeedEvent(0),
      m_byWindowSet(0),
      m_dwIOTimeout(0),
      m_wCtrlID(CScannerManager::GetCtrlID())
{
    std::memset(&m_DeviceInformation, 0, sizeof(m_DeviceInformation));
    std::memset(m_bySenseBuffer, 0, sizeof(m_bySenseBuffer));
    std::memset(&m_Sense, 0, sizeof(m_Sense));
    SetPortTexts("Unknown", "Unknown");
    BuildCommandBlocks();
}

IoObject::~IoObject()
{
    // Virtual calls here reach the base versions: a derived transport has
    // already closed its device in its own destructor.
    IoObject::IoLockEnd();
    IoObject::TerminateDevice();
}

// Relies on m_wCtrlID, which the initializer list has set before the constructor body runs. The
// slot number indexes kOpcodes, so the order of the opcodes must match the KsCommandSlot values.
void IoObject::BuildCommandBlocks()
{
    static const uint8_t kOpcodes[KS_CMD_COUNT] = {
        KS_OP_REQUEST_SENSE, KS_OP_MEDIA_CHECK, KS_OP_INQUIRY, KS_OP_RESERVE_UNIT,
        KS_OP_RELEASE_UNIT,  KS_OP_SET_WINDOW,  KS_OP_READ,    KS_OP_SEND,
    };
    std::memset(m_byCommand, 0, sizeof(m_byCommand));
    for (int slot = 0; slot < KS_CMD_COUNT; ++slot) {
        m_byCommand[slot][0] = kOpcodes[slot];
        PutBe16(&m_byCommand[slot][1], m_wCtrlID);
    }
}

void IoObject::SetPortTexts(const char* type, const char* address)
{
    std::snprintf(szPortType, sizeof(szPortType), "%s", type);
    std::snprintf(szPortAddress, sizeof(szPortAddress), "%s", address);
}

bool IoObject::InitializeDevice(const KsDrvDeviceInformation* info)
{
    // Null keeps the stored description. The self check is needed because memcpy must not be given
    // overlapping ranges.
    if (info != nullptr && info != &m_DeviceInformation)
        std::memcpy(&m_DeviceInformation, info, sizeof(m_DeviceInformation));
    return true;
}

bool IoObject::TerminateDevice()
{
    // The qualified name bypasses any override, so a derived IoLockEnd does not run from here.
    IoObject::IoLockEnd();
    return true;
}

bool IoObject::CheckDevice()
{
    DbgPrintf(2, "=>IoObject::CheckDevice()");
    DbgPrintf(2, "<=IoObject::CheckDevice()");
    return true;
}

bool IoObject::PrepareReadImage()
{
    DbgPrintf(2, "=>IoObject::PrepareReadImage()");
    DbgPrintf(2, "<=IoObject::PrepareReadImage()");
    return true;
}

bool IoObject::FinishReadImage()
{
    DbgPrintf(2, "=>IoObject::FinishReadImage()");
    DbgPrintf(2, "<=IoObject::FinishReadImage()");
    return true;
}

bool IoObject::IoLockEnd()
{
    DbgPrintf(2, "=>IoObject::IoLockEnd()");
    DbgPrintf(2, "<=IoObject::IoLockEnd()");
    return true;
}

bool IoObject::IoLockStart()
{
    DbgPrintf(2, "=>IoObject::IoLockStart()");
    SetStatusWord(0);
    bool ok = CheckDevice();
    if (!ok) {
        // The device went away: open it again from the stored description.
        IoLockEnd();
        TerminateDevice();
        // A local copy lets an overriding InitializeDevice rewrite m_DeviceInformation without
        // changing its own input.
        KsDrvDeviceInformation info = m_DeviceInformation;
        ok = InitializeDevice(&info) && CheckDevice();
        if (!ok)
            IoLockEnd();
    }
    DbgPrintf(2, "<=IoObject::IoLockStart() ret=%d", ok ? 1 : 0);
    return ok;
}

bool IoObject::DoIoPass(KSUSBIOTYPE, uint8_t*, uint32_t, uint32_t)
{
    return true;
}

bool IoObject::FilterBeforeIo(uint8_t*, uint8_t*, uint32_t, uint32_t)
{
    return true;
}

bool IoObject::FilterAfterIo(uint8_t*, uint8_t*, uint32_t, uint32_t, bool* handled)
{
    // The multi-feed becomes a stored event only while a window is set, soft multi-feed is on and
    // nobody has handled the error yet; otherwise the status stays. The return value is true
    // either way, so a caller has to look at *handled.
    if (handled != nullptr && !*handled && m_byWindowSet && m_bySoftMultiFeed &&
        GetStatusWord() == -VAZU_MULTI_FEED) {
        SetStatusWord(0);
        m_byStoredMultiFeedEvent = 1;
        *handled = true;
        DbgPrintf(2, " IoObject::FilterAfterIo() ==> Multifeed before 1st read image, store multifeed event and "
                     "reset error");
    }
    return true;
}

bool IoObject::GetCtrlID(uint16_t* ctrlId) const
{
    if (ctrlId != nullptr)
        *ctrlId = m_wCtrlID;
    return true;
}

void IoObject::SetIOTimeout(uint32_t timeout)
{
    m_dwIOTimeout = timeout;
    DbgPrintf(2, "  IO Timeout--> %d", static_cast<int>(timeout));
}

void IoObject::GetLockName(const char* input, char* output, size_t outputSize)
{
    if (output == nullptr || outputSize == 0)
        return;
    std::snprintf(output, outputSize, "%s", "Global\\VODuv2006ACCESS");
    size_t used = std::strlen(output);
    // Only letters and digits are appended, so the input "1-2:3" adds "123". The bound used + 1
    // keeps one byte free for the terminator, and a longer input is cut.
    for (const char* p = input; p != nullptr && *p != '\0' && used + 1 < outputSize; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            output[used++] = *p;
    }
    output[used] = '\0';
    DbgPrintf(2, " GetLockName, Input=%s , Output=%s", input != nullptr ? input : "", output);
}

void IoObject::CheckAndFixString(char* text, int length)
{
    if (text == nullptr || length <= 0)
        return;
    // A field without a terminator inside its length is emptied completely, not shortened.
    if (std::memchr(text, 0, static_cast<size_t>(length)) == nullptr)
        std::memset(text, 0, static_cast<size_t>(length));
}

bool IoObject::CheckDataControlID(const uint8_t* command, const uint8_t* data, uint32_t inSize)
{
    // Bytes 3 and 4 of the block carry the data type. INQUIRY stores its page in byte 4, so page 0
    // reads as type 0 and skips the check.
    const uint16_t dataType = GetBe16(&command[3]);
    if (inSize == 0 || dataType == 0 || dataType == KS_DATATYPE_RAW_DATA || dataType == KS_DATATYPE_BACKGROUND)
        return true;
    // Other replies must begin with the control ID, so a one-byte reply fails here.
    if (inSize >= 2 && data != nullptr && GetBe16(data) == m_wCtrlID)
        return true;
    DbgPrintf(1, "Control ID not match.");
    SetStatusWord(-VAZU_SYSTEM_ERROR);
    return false;
}

// The first two status bytes repeat the control ID and the third is the result. The ID is compared
// first, because a result that belongs to another ID says nothing about this command.
bool IoObject::HandleStatusBlock(const uint8_t* command, const uint8_t* status)
{
    if (GetBe16(status) != m_wCtrlID) {
        DbgPrintf(1, "Control ID not match.");
        SetStatusWord(-VAZU_SYSTEM_ERROR);
        return false;
    }
    switch (status[2]) {
    case 0:
        return true;
    case 2:
        // A check condition on REQUEST SENSE itself carries no further sense.
        if (command[0] == KS_OP_REQUEST_SENSE)
            return true;
        // The result of the sense request becomes the result of the command that met the check
        // condition.
        return RequestSense(0);
    default:
        DbgPrintf(1, "Status return %d, undefined value", status[2]);
        SetStatusWord(-VAZU_SYSTEM_ERROR);
        return false;
    }
}

bool IoObject::Exchange(KsCommandSlot slot, uint8_t* data, uint32_t inSize, uint32_t outSize)
{
    // RequestSense may come back here from inside DoIo on the same thread, which a non-recursive
    // mutex would not allow.
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    return DoIo(m_byCommand[slot], data, inSize, outSize);
}
