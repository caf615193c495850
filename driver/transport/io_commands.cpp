// The command operations of the device I/O object. Each one fills only its
// own fields of its own stored block and runs one exchange under the I/O lock.
#include <cstring>
#include <mutex>

#include "ks_status.h"
#include "log/driver_log.h"
#include "transport/io_object.h"

namespace {
// The size has to fit the single length byte of the block.
constexpr uint32_t kMaxMediaCheckSize = 255;
// Largest value of the three-byte length field.
constexpr uint32_t kMaxWindowSize = 0xFFFFFF;
constexpr uint32_t kSoftMultiFeedByte = 62;
constexpr uint8_t kMultiFeedReportBit = 0x08;
}  // namespace

// Fetches the sense data and has ProcessSense decode them. A successful exchange still returns
// false when the decoded status is not 0; the status word then holds the reason.
bool IoObject::RequestSense(uint8_t argument)
{
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    uint8_t* block = m_byCommand[KS_CMD_REQUEST_SENSE];
    block[10] = uint8_t(KS_SENSE_LENGTH);
    block[11] = argument;
    if (!Exchange(KS_CMD_REQUEST_SENSE, m_bySenseBuffer, KS_SENSE_LENGTH, 0))
        return false;
    return ProcessSense();
}

bool IoObject::ProcessSense()
{
    DbgPrintf(2, "=>IoObject::ProcessSense() ");
    // The decoder receives the status word of the preceding exchange, and its own result then
    // replaces that word.
    const KsSenseDecoding decoding = DecodeSense(m_bySenseBuffer, sizeof(m_bySenseBuffer), GetStatusWord(), &m_Sense);
    SetStatusWord(decoding.status);
    DbgPrintf(1, "FW Sense data -- ASC & ASCQ=%x sense errorcode=%d, LLD long-error=%i", decoding.ascAscq,
              m_bySenseBuffer[4], decoding.status);
    if (decoding.status == -VAZU_END_OF_PAGE || decoding.status == KSAPI_END_OF_DATA ||
        decoding.status == KSAPI_END_OF_SCAN) {
        DbgPrintf(2, "FW -- dwSenseInfo = %d", static_cast<int>(m_Sense.dwSenseInfo));
        DbgPrintf(2, "FW -- dwImageSize = %d", static_cast<int>(m_Sense.dwImageSize));
        DbgPrintf(2, "FW -- dwImageWidth = %d", static_cast<int>(m_Sense.dwImageWidth));
        DbgPrintf(2, "FW -- dwImageHeight = %d", static_cast<int>(m_Sense.dwImageHeight));
        DbgPrintf(2, "FW -- wImageJPEGDRI = %d", m_Sense.wImageJPEGDRI);
        DbgPrintf(2, "FW -- dwImageScanMode = 0x%04x", static_cast<unsigned>(m_Sense.dwImageScanMode));
    }
    const bool ok = decoding.status == 0;
    DbgPrintf(2, "<=IoObject::ProcessSense() Ret=%d", ok ? 1 : 0);
    return ok;
}

bool IoObject::MediaCheck(uint8_t* data, uint32_t size, uint8_t mode)
{
    // Checked before the lock is taken and the block is changed; a size of 256 would wrap to 0 in
    // the length byte.
    if (size > kMaxMediaCheckSize || (size > 0 && data == nullptr)) {
        SetStatusWord(-VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    uint8_t* block = m_byCommand[KS_CMD_MEDIA_CHECK];
    block[9] = mode;
    block[10] = uint8_t(size);
    // Mode 2 sends the bytes to the device, so the size is passed as the outgoing length; the
    // other modes receive into the same pointer.
    if (mode == 2)
        return Exchange(KS_CMD_MEDIA_CHECK, data, 0, size);
    return Exchange(KS_CMD_MEDIA_CHECK, data, size, 0);
}

bool IoObject::ReserveUnit(uint8_t link)
{
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    // The link byte is written on every call, since the stored block keeps the value of the call
    // before.
    m_byCommand[KS_CMD_RESERVE_UNIT][11] = link;
    return Exchange(KS_CMD_RESERVE_UNIT, nullptr, 0, 0);
}

bool IoObject::ReleaseUnit(uint8_t link)
{
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    m_byCommand[KS_CMD_RELEASE_UNIT][11] = link;
    return Exchange(KS_CMD_RELEASE_UNIT, nullptr, 0, 0);
}

bool IoObject::SetWindow(const uint8_t* data, uint32_t size)
{
    if (size > kMaxWindowSize || (size > 0 && data == nullptr)) {
        SetStatusWord(-VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    // A size of 300 is stored as 00 01 2C.
    PutBe24(&m_byCommand[KS_CMD_SET_WINDOW][8], size);
    // The flag needs window data that reach byte 62 with bit 0x08 clear there: 62 bytes leave it
    // 0, while 63 bytes ending in 0x00 set it. Read consults it to decide whether a stored
    // multi-feed is reported.
    m_bySoftMultiFeed = (size > kSoftMultiFeedByte && (data[kSoftMultiFeedByte] & kMultiFeedReportBit) == 0) ? 1 : 0;
    // Stays set, whatever the exchange returns, until a Read of data type 0 clears it.
    m_byWindowSet = 1;
    return Exchange(KS_CMD_SET_WINDOW, const_cast<uint8_t*>(data), 0, size);
}

// Runs one typed read. Type 0 also ends the window phase and may turn a successful exchange into a
// multi-feed failure, so false does not always mean that the transfer failed.
bool IoObject::Read(uint8_t* buffer, uint32_t size, uint16_t dataType)
{
    if (size > 0 && buffer == nullptr) {
        SetStatusWord(-VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    uint8_t* block = m_byCommand[KS_CMD_READ];
    PutBe16(&block[3], dataType);
    PutBe32(&block[7], size);
    const bool ok = Exchange(KS_CMD_READ, buffer, size, 0);
    if (dataType != 0)
        return ok;
    m_byWindowSet = 0;
    // A failed exchange keeps its own status and leaves the stored event for a later read.
    // Clearing the event before returning makes each one count once.
    if (ok && m_bySoftMultiFeed && m_byStoredMultiFeedEvent) {
        // A multi-feed seen before the first image read is reported now.
        m_byStoredMultiFeedEvent = 0;
        SetStatusWord(-VAZU_MULTI_FEED);
        return false;
    }
    return ok;
}

bool IoObject::ReadWithControlLink(uint8_t* buffer, uint32_t size, uint16_t dataType, uint8_t link)
{
    // Read locks the same mutex again, which works because it is recursive. Holding it across all
    // three steps keeps another thread's read from going out with this link byte.
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    m_byCommand[KS_CMD_READ][11] = link;
    const bool ok = Read(buffer, size, dataType);
    // Read leaves byte 11 alone, so without this reset, later plain reads would carry the link
    // too. It runs after a failed read as well.
    m_byCommand[KS_CMD_READ][11] = 0;
    return ok;
}

bool IoObject::Send(const uint8_t* data, uint32_t size, uint16_t dataType)
{
    if (size > 0 && data == nullptr) {
        SetStatusWord(-VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_ioMutex);
    uint8_t* block = m_byCommand[KS_CMD_SEND];
    PutBe16(&block[3], dataType);
    PutBe32(&block[7], size);
    // The receive length of 0 marks the data as outgoing. The cast is needed because Exchange
    // takes one non-const pointer for both directions.
    return Exchange(KS_CMD_SEND, const_cast<uint8_t*>(data), 0, size);
}
