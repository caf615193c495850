// One USB device as the USB transport holds it: the libusb device, its open
// handle and the chosen interface with its endpoints.
#ifndef KS_LIBUSB_HANDLE_H
#define KS_LIBUSB_HANDLE_H

#include <cstddef>
#include <libusb.h>

struct LibUsbIoHandleStructure {
    libusb_device* pDevice;
    libusb_device_handle* pHandle;
    unsigned char byInterfaceClaimed;
    int iInterface;
    int iControlEndpoint;
    int iBulkInEndpoint;
    int iBulkOutEndpoint;
    int iInterruptInEndpoint;  // 0 when the interface has none
    // The claim was refused because another process holds the interface
    // (the device itself is there and answers on endpoint 0).
    unsigned char byHeldElsewhere;
};

// A handle structure for a device, not yet opened (the device is referenced).
LibUsbIoHandleStructure* LibUsb_CreateHandleStructure(libusb_device* device);
// Chooses the interface, finds its endpoints, opens the device, configures it
// when unconfigured and claims the interface.
bool LibUsb_InitializeInterface(LibUsbIoHandleStructure* h);
// Releases the interface, closes the device and frees the structure.
void LibUsb_CloseDeviceHandle(LibUsbIoHandleStructure* h);
// Reads the manufacturer, product and serial texts of an open device.
bool LibUsb_GetDeviceString(LibUsbIoHandleStructure* h, char* vendor, size_t vendorSize, char* model,
                            size_t modelSize, char* serial, size_t serialSize);

#endif
