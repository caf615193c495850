/*
 * Implements the scanner transport over libusb: it lists devices, opens the one asked for, and
 * runs command exchanges and button reads on it. An open object owns a handle structure and one
 * hold on the shared libusb context, and TerminateDevice gives both back, handle first. Create and
 * InitializeDevice lead to an open object; DoIo then sends the command, moves data in one
 * direction and reads the status. Exchanges, button reads and the closing of the handle take the
 * same I/O mutex, so they do not overlap.
 */
#include "transport/usb/usb_io.h"

#include <cstring>
#include <new>

#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/device_table.h"
#include "transport/usb/libusb_context.h"

namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kCommandRequest = 4;
constexpr uint32_t kStatusSize = 3;
// A button read asks for 8 bytes, but the caller gets the first 7, so its report buffer needs room
// for 7.
constexpr uint32_t kButtonReadSize = 8;
constexpr uint32_t kButtonReportSize = 7;
// Successive empty completions after which a read is taken as failed.
constexpr int kMaxEmptyTransfers = 16;

// Copies the serial number into both serial fields. If any text cannot be read, szSerialNumber
// stays empty as DescribeDevice cleared it.
void FillRecordTexts(LibUsbIoHandleStructure* h, KsDrvDeviceInformation* record)
{
    if (!LibUsb_GetDeviceString(h, record->szVendorName, sizeof(record->szVendorName), record->szModelName,
                                sizeof(record->szModelName), record->szRawSerialNumber,
                                sizeof(record->szRawSerialNumber)))
        return;
    std::memcpy(record->szSerialNumber, record->szRawSerialNumber, sizeof(record->szSerialNumber));
}

// Fills one list record as far as the device allows. An unreadable descriptor leaves it all zero,
// and a device that cannot be opened or claimed keeps its link type and IDs but has no texts.
void DescribeDevice(libusb_device* device, KsDrvDeviceInformation* record)
{
    std::memset(record, 0, sizeof(*record));
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(device, &desc) != LIBUSB_SUCCESS)
        return;
    record->LinkType = KS_LINK_USB;
    record->InformationBlock.USB.wVID = desc.idVendor;
    record->InformationBlock.USB.wPID = desc.idProduct;
    // Devices that the table does not accept are never opened or claimed here; their record ends
    // with the link type and IDs.
    if (!MatchDefaultDeviceArray(record))
        return;
    LibUsbIoHandleStructure* h = LibUsb_CreateHandleStructure(device);
    if (h == nullptr)
        return;
    if (LibUsb_InitializeInterface(h))
        FillRecordTexts(h, record);
    // Needed after a failed initialisation as well, since the device may be open by then and is
    // referenced in any case.
    LibUsb_CloseDeviceHandle(h);
}

}  // namespace

CUsbIO::CUsbIO() : m_pHandle(nullptr), m_pContext(nullptr), m_bHoldsContext(false)
{
}

CUsbIO::~CUsbIO()
{
    CUsbIO::TerminateDevice();
}

// Returns one record for each USB device libusb reports, not just for scanners. The caller owns
// the array, which comes from new[]. With no context, no devices or no memory, the list is null
// and the count 0.
void CUsbIO::GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count)
{
    DbgPrintf(2, "=>CUsbIO::GetDeviceList");
    *list = nullptr;
    *count = 0;
    libusb_context* context = LibUsbHoldContext();
    if (context == nullptr)
        return;
    libusb_device** devices = nullptr;
    const ssize_t n = libusb_get_device_list(context, &devices);
    if (n > 0) {
        KsDrvDeviceInformation* records = new (std::nothrow) KsDrvDeviceInformation[n];
        if (records != nullptr) {
            for (ssize_t i = 0; i < n; ++i)
                DescribeDevice(devices[i], &records[i]);
            *list = records;
            *count = static_cast<uint32_t>(n);
        }
    }
    // The 1 drops the list's reference on each device. This must happen before the context is
    // released, as that may be the last hold.
    if (devices != nullptr)
        libusb_free_device_list(devices, 1);
    LibUsbReleaseContext();
    DbgPrintf(2, "<=CUsbIO::GetDeviceList count=%u", *count);
}

// The caller owns the returned object. Null means that no memory was left or that the device could
// not be initialised.
IoObject* CUsbIO::Create(KsDrvDeviceInformation* record)
{
    CUsbIO* io = new (std::nothrow) CUsbIO();
    if (io == nullptr)
        return nullptr;
    if (!io->InitializeDevice(record)) {
        delete io;
        return nullptr;
    }
    return io;
}

// Takes the first device with the wanted IDs that can be claimed and, if a serial number is
// wanted, carries it. With two equal scanners "A1" and "B2" and "B2" wanted, the first is opened,
// read and closed again, and the second is kept in m_pHandle.
bool CUsbIO::OpenMatchingDevice(libusb_device** devices, ssize_t count)
{
    const KsDrvUsbIdentity& want = m_DeviceInformation.InformationBlock.USB;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc;
        if (libusb_get_device_descriptor(devices[i], &desc) != LIBUSB_SUCCESS)
            continue;
        DbgPrintf(2, "CUsbIO::InitializeDevice  check device %d USB ID %04X:%04X", static_cast<int>(i),
                  desc.idVendor, desc.idProduct);
        if (desc.idVendor != want.wVID || desc.idProduct != want.wPID)
            continue;
        LibUsbIoHandleStructure* h = LibUsb_CreateHandleStructure(devices[i]);
        if (h == nullptr)
            continue;
        // A device that cannot be initialised, for example because its interface is in use, does
        // not end the search; the next one is tried.
        bool take = LibUsb_InitializeInterface(h);
        // The serial can be read only through an open handle, so this comparison has to follow the
        // initialisation. An empty wanted serial accepts any device with the right IDs.
        if (take && m_DeviceInformation.szSerialNumber[0] != '\0') {
            KsDrvDeviceInformation texts;
            std::memset(&texts, 0, sizeof(texts));
            take = LibUsb_GetDeviceString(h, texts.szVendorName, sizeof(texts.szVendorName), texts.szModelName,
                                          sizeof(texts.szModelName), texts.szSerialNumber,
                                          sizeof(texts.szSerialNumber)) &&
                   std::strcmp(texts.szSerialNumber, m_DeviceInformation.szSerialNumber) == 0;
        }
        if (take) {
            m_pHandle = h;
            return true;
        }
        LibUsb_CloseDeviceHandle(h);
    }
    return false;
}

// Expects an object without an open handle, since the search runs only while m_pHandle is null.
// With a null info the identity stored by an earlier call is used again, which allows reopening
// the same scanner.
bool CUsbIO::InitializeDevice(const KsDrvDeviceInformation* info)
{
    DbgPrintf(2, "=>CUsbIO::InitializeDevice");
    SetPortTexts("USB", "USB");
    // A caller may pass the object's own record; memcpy does not allow overlapping areas, so that
    // case is skipped.
    if (info != nullptr && info != &m_DeviceInformation)
        std::memcpy(&m_DeviceInformation, info, sizeof(m_DeviceInformation));
    DbgPrintf(2, "CUsbIO::InitializeDevice: find target USB device %04X:%04X serial number %s",
              m_DeviceInformation.InformationBlock.USB.wVID, m_DeviceInformation.InformationBlock.USB.wPID,
              m_DeviceInformation.szSerialNumber);
    bool ok = false;
    // The flag limits the object to one hold, to match the single release in TerminateDevice.
    if (!m_bHoldsContext) {
        m_pContext = LibUsbHoldContext();
        m_bHoldsContext = m_pContext != nullptr;
    }
    if (m_bHoldsContext && m_pHandle == nullptr) {
        libusb_device** devices = nullptr;
        const ssize_t n = libusb_get_device_list(m_pContext, &devices);
        DbgPrintf(2, " list device count=%d", static_cast<int>(n));
        if (n > 0)
            ok = OpenMatchingDevice(devices, n);
        // The chosen device survives this, because its handle structure took a reference of its
        // own.
        if (devices != nullptr)
            libusb_free_device_list(devices, 1);
    }
    if (ok) {
        DbgPrintf(2, "  Initialize device use handle 0x%x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pHandle->pHandle)));
        SetPortTexts("USB", "USB");
        ok = IoObject::InitializeDevice(&m_DeviceInformation);
    } else {
        SetStatusWord(-VAZU_NOT_FOUND_SCANNER);
        // Gives back the context hold taken above, so a failed open leaves nothing held.
        TerminateDevice();
    }
    DbgPrintf(2, "<=CUsbIO::InitializeDevice ret=%d", ok ? 1 : 0);
    return ok;
}

// May be called repeatedly: the null handle and the cleared flag make a second call skip the
// closing and the context release. The destructor relies on this after an explicit call.
bool CUsbIO::TerminateDevice()
{
    DbgPrintf(2, "=>CUsbIO::TerminateDevice");
    {
        // Waits for a running exchange or button read to end, so that the handle is not closed
        // under it. Later calls find a null pointer and fail.
        std::lock_guard<std::recursive_mutex> guard(IoMutex());
        LibUsb_CloseDeviceHandle(m_pHandle);
        m_pHandle = nullptr;
    }
    if (m_bHoldsContext) {
        m_bHoldsContext = false;
        m_pContext = nullptr;
        // Has to follow the closing of the handle: the last release exits libusb, and libusb
        // requires all devices to be closed by then.
        LibUsbReleaseContext();
    }
    IoObject::TerminateDevice();
    DbgPrintf(2, "<=CUsbIO::TerminateDevice");
    return true;
}

// Logs the handle and reports true without any traffic to the device, so the answer does not show
// that the scanner is still attached.
bool CUsbIO::CheckDevice()
{
    DbgPrintf(2, "=>CUsbIO::CheckDevice");
    DbgPrintf(2, "  CheckDevice for device handle 0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pHandle != nullptr ? m_pHandle->pHandle : nullptr)));
    DbgPrintf(2, "<=CUsbIO::CheckDevice ret=%d", 1);
    return true;
}

// SendCommand, ReceiveBulk and SendBulk use m_pHandle unchecked; DoIo calls them with the mutex
// held and after testing the handle.
bool CUsbIO::SendCommand(uint8_t* command)
{
    DbgPrintf(2, "IO Send command 12 bytes");
    const int rc = libusb_control_transfer(m_pHandle->pHandle, kVendorOut, kCommandRequest, 0, 0, command,
                                           KS_COMMAND_BLOCK_SIZE, KS_USB_TRANSFER_TIMEOUT_MS);
    if (rc == int(KS_COMMAND_BLOCK_SIZE))
        return true;
    DbgPrintf(1, "LibUsb_ControlOut: Out command to pipe error = %d", rc);
    DbgPrintf(1, "DoIo: Write command error");
    return false;
}

// Reads exactly size bytes over as many transfers as it takes. For 100 bytes arriving as 64 and
// 36, the second transfer asks for 36 bytes at data + 64. The timeout applies to each transfer, so
// a long read may take longer in total. The text in what is logged on failure.
bool CUsbIO::ReceiveBulk(uint8_t* data, uint32_t size, const char* what)
{
    uint32_t received = 0;
    int empty = 0;
    while (received < size) {
        int transferred = 0;
        const int rc = libusb_bulk_transfer(m_pHandle->pHandle, static_cast<unsigned char>(m_pHandle->iBulkInEndpoint),
                                            data + received, static_cast<int>(size - received), &transferred,
                                            KS_USB_TRANSFER_TIMEOUT_MS);
        DbgPrintf(2, "LibUsb_ReadFile : Read data transferred return = %d", transferred);
        if (rc != LIBUSB_SUCCESS) {
            DbgPrintf(1, "LibUsb_ReadFile : Read data from pipe error. error = %d", rc);
            DbgPrintf(1, "%s", what);
            return false;
        }
        // An empty completion is not an error by itself, but a device sending nothing else would
        // keep the loop running, so the 16th in a row ends the read.
        if (transferred <= 0) {
            if (++empty >= kMaxEmptyTransfers) {
                DbgPrintf(1, "%s", what);
                return false;
            }
            continue;
        }
        // Only successive empties count: 15 of them, some data and 15 more still pass.
        empty = 0;
        received += static_cast<uint32_t>(transferred);
    }
    return true;
}

// Sends everything in one transfer; a short write is a failure and is not continued.
bool CUsbIO::SendBulk(uint8_t* data, uint32_t size)
{
    DbgPrintf(2, "IO send data %d bytes", static_cast<int>(size));
    int transferred = 0;
    const int rc = libusb_bulk_transfer(m_pHandle->pHandle, static_cast<unsigned char>(m_pHandle->iBulkOutEndpoint),
                                        data, static_cast<int>(size), &transferred, KS_USB_TRANSFER_TIMEOUT_MS);
    DbgPrintf(2, "LibUsb_WriteFile : Write data return = %d", transferred);
    if (rc == LIBUSB_SUCCESS && transferred == static_cast<int>(size))
        return true;
    DbgPrintf(1, "LibUsb_WriteFile: Write command to pipe error error=%d", rc);
    DbgPrintf(1, " DoIO: Write data error");
    return false;
}

// Returns true only when all phases succeeded, the data passed the control ID check and the status
// block was accepted. command must hold at least 12 bytes, as all of them are logged before
// anything is tested. If both sizes are given, only the inward transfer takes place.
bool CUsbIO::DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    DbgPrintf(2,
              "=>CUsbIO::DoIo cmd=0x%02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X",
              command[0], command[1], command[2], command[3], command[4], command[5], command[6], command[7],
              command[8], command[9], command[10], command[11]);
    bool ok = false;
    // Starts as true and is cleared only once the status has arrived, so a null handle and a
    // failure in any phase all end in the system error below.
    bool transferFailed = true;
    uint8_t status[kStatusSize] = {};
    if (m_pHandle == nullptr || m_pHandle->pHandle == nullptr) {
        DbgPrintf(1, "NULL handle.");
    } else if (SendCommand(command)) {
        bool dataOk = true;
        if (inSize > 0) {
            DbgPrintf(2, "IO total need to receive data %d bytes", static_cast<int>(inSize));
            dataOk = ReceiveBulk(data, inSize, "DoIo : Read data error");
        } else if (outSize > 0) {
            dataOk = SendBulk(data, outSize);
        }
        // Typed data with a foreign control ID still fails the command, but
        // the device has queued its status behind the data: it is read so
        // that the next exchange does not take it for its own data.
        const bool idOk = !dataOk || inSize == 0 || CheckDataControlID(command, data, inSize);
        // After a failed data phase no status is read, and the command ends as a transfer failure.
        if (dataOk) {
            DbgPrintf(2, "IO receieve status 3 bytes");
            if (ReceiveBulk(status, kStatusSize, "DoIO: Read status from error")) {
                transferFailed = false;
                // With a foreign control ID the status has been read but is not evaluated, and the
                // result is false.
                ok = idOk && HandleStatusBlock(command, status);
            }
        }
    }
    // Once a status block was received, the status word is not overwritten here, even if the
    // command failed.
    if (transferFailed)
        SetStatusWord(-VAZU_SYSTEM_ERROR);
    DbgPrintf(2, "<=CUsbIO::DoIo ret=%d", ok ? 1 : 0);
    return ok;
}

// Reads the button report from the interrupt endpoint. False means no open device, no such
// endpoint or a transfer error other than a timeout. A report buffer that is not null is written
// in every case, with zeros where nothing came.
bool CUsbIO::GetButtonStatus(uint8_t* report)
{
    DbgPrintf(2, "=>CUsbIO::GetButtonStatus");
    uint8_t buffer[kButtonReadSize] = {};
    bool ok = false;
    {
        // An exchange on another thread waits while this is held, here for up to the short button
        // timeout per transfer.
        std::lock_guard<std::recursive_mutex> guard(IoMutex());
        if (m_pHandle != nullptr && m_pHandle->pHandle != nullptr && m_pHandle->iInterruptInEndpoint != 0) {
            ok = true;
            uint32_t received = 0;
            while (received < kButtonReadSize) {
                int transferred = 0;
                const int rc = libusb_interrupt_transfer(
                    m_pHandle->pHandle, static_cast<unsigned char>(m_pHandle->iInterruptInEndpoint),
                    buffer + received, static_cast<int>(kButtonReadSize - received), &transferred,
                    KS_USB_BUTTON_TIMEOUT_MS);
                DbgPrintf(2, "LibUsbReadFile : Read interrupt return = %d", transferred);
                if (rc != LIBUSB_SUCCESS) {
                    DbgPrintf(2, "LibUsbReadFile : Read interrupt from pipe error. error = %d", rc);
                    // Nothing pending is a normal answer: keep what came.
                    ok = rc == LIBUSB_ERROR_TIMEOUT;
                    break;
                }
                // An empty completion ends the read as a success. Five bytes followed by an empty
                // transfer give a report of those five and two zeros.
                if (transferred <= 0)
                    break;
                received += static_cast<uint32_t>(transferred);
            }
        }
    }
    if (report != nullptr)
        std::memcpy(report, buffer, kButtonReportSize);
    DbgPrintf(2, "<=CUsbIO::GetButtonStatus");
    return ok;
}
