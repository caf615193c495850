// The transport of scanners attached by USB: the command block goes out as a
// vendor control transfer, data move over the bulk endpoints, the
// three-byte status comes from bulk-in, the push buttons from the interrupt
// endpoint. An open object keeps the interface claimed until it terminates.
#ifndef KS_USB_IO_H
#define KS_USB_IO_H

#include "transport/io_object.h"
#include "transport/usb/libusb_handle.h"

// Every control and bulk transfer ends after this long, so that a device
// that stops answering cannot hold its caller for ever.
constexpr unsigned KS_USB_TRANSFER_TIMEOUT_MS = 120000;
constexpr unsigned KS_USB_BUTTON_TIMEOUT_MS = 70;

class CUsbIO : public IoObject {
public:
    CUsbIO();
    ~CUsbIO() override;

    static void GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count);
    static IoObject* Create(KsDrvDeviceInformation* record);

    bool InitializeDevice(const KsDrvDeviceInformation* info) override;
    bool TerminateDevice() override;
    bool CheckDevice() override;
    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override;
    bool GetButtonStatus(uint8_t* report) override;

private:
    bool SendCommand(uint8_t* command);
    bool ReceiveBulk(uint8_t* data, uint32_t size, const char* what);
    bool SendBulk(uint8_t* data, uint32_t size);
    bool OpenMatchingDevice(libusb_device** devices, ssize_t count);

    LibUsbIoHandleStructure* m_pHandle;
    libusb_context* m_pContext;
    bool m_bHoldsContext;
};

#endif
