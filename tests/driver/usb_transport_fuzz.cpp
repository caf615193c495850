// Fuzzes what a USB device hands the USB transport: its configuration
// descriptor (the interface and endpoint walks of opening it), the outcome of
// opening and claiming it, and every control, bulk and interrupt transfer of
// the commands that follow and of a button read, through the real CUsbIO
// over a scripted libusb.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ks_build_settings.h"
#include "peripherals/button_reader.h"
#include "registry/scanner_item.h"
#include "registry/scanner_manager.h"
#include "scripted_libusb.h"
#include "transport/usb/libusb_context.h"
#include "transport/usb/usb_io.h"

namespace {

constexpr uint16_t kCtrlId = 0x4B53;

// The commands a device meets after the open: typed and untyped reads, raw
// data, a send, and the interrupt button report.
void Exercise(IoObject* io)
{
    uint8_t inquiry[96];
    io->Inquiry(inquiry, sizeof(inquiry), nullptr, 0);
    uint8_t block[20];
    io->Read(block, sizeof(block), 0x00A1);
    uint8_t raw[100];
    io->Read(raw, sizeof(raw), 0x009A);
    const uint8_t control[20] = {0, 0, 1, 20};
    io->Send(control, sizeof(control), 0x0093);
    uint8_t header[5];
    io->Read(header, sizeof(header), 0x0069);

    CScannerManagerScannerItem item;
    if (!InternalInitializeItem(&item))
        return;
    item.pIoObject = io;
    READBUTTONINDEX_VER200 record;
    std::memset(&record, 0, sizeof(record));
    if (ReadButtonsInterrupt(&item, &record) && record.Version != 200)
        std::abort();
    item.pIoObject = nullptr;
    InternalDeleteItem(&item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CScannerManager::SetCtrlID(kCtrlId);
    scripted_libusb::Begin(data, size, KS_USB_VENDOR_ID, KS_USB_PRODUCT_ZOD50, kCtrlId);
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    CUsbIO::GetDeviceList(&list, &count);
    // The list leaves nothing open.
    if (scripted_libusb::OpenHandles() != 0 || LibUsbContextHolders() != 0)
        std::abort();
    if (count != 1)
        std::abort();  // the one device on the bus is listed, opened or not
    {
        IoObject* io = CUsbIO::Create(&list[0]);
        if ((io != nullptr) != scripted_libusb::DeviceCanOpen())
            std::abort();
        if (io != nullptr) {
            Exercise(io);
            delete io;
        }
    }
    delete[] list;
    // Every handle opened is closed again, and the context let go.
    if (scripted_libusb::OpenHandles() != 0 || LibUsbContextHolders() != 0)
        std::abort();
    scripted_libusb::End();
    return 0;
}
