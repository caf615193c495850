/*
 * Turns a libusb device into an open device with a claimed interface and known endpoints, and
 * undoes that again. A zeroed structure is created first, then filled from the active
 * configuration descriptor, and only after both bulk endpoints are found is the device opened and
 * claimed. The string reads need the handle this leaves open. A structure whose initialisation
 * failed may already hold an open handle, so it too must go through LibUsb_CloseDeviceHandle,
 * which reads from the fields what there is to undo.
 */
#include "transport/usb/libusb_handle.h"

#include <cstring>
#include <new>

#include "log/driver_log.h"

namespace {

constexpr uint8_t kPrinterClass = 7;
constexpr uint8_t kTypeControl = 0;
constexpr uint8_t kTypeBulk = 2;
constexpr uint8_t kTypeInterrupt = 3;
constexpr uint8_t kDirectionIn = 0x80;

const char* TypeName(uint8_t attributes)
{
    switch (attributes) {
    case kTypeControl:
        return "Control";
    case kTypeBulk:
        return "Bulk";
    case kTypeInterrupt:
        return "Interrupt";
    default:
        return "X";
    }
}

// The setting to use: a single interface as it is, otherwise the first one
// that is not a printer interface.
const libusb_interface_descriptor* ChooseSetting(const libusb_config_descriptor* config)
{
    // A multifunction device with interface 0 of class 7 and interface 1 of class 0xFF yields
    // interface 1. The result points into config, so it is valid only until the descriptor is
    // freed.
    DbgPrintf(2, "=>LibUsb-1.0: num of interfaces: %d", config->bNumInterfaces);
    // A lone interface is taken without looking at its class, so even a printer class is accepted
    // here.
    if (config->bNumInterfaces == 1)
        return config->interface[0].num_altsetting > 0 ? &config->interface[0].altsetting[0] : nullptr;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1)
            continue;
        // Only the first alternate setting is looked at, and no other one is selected later on the
        // device.
        const libusb_interface_descriptor* setting = &itf.altsetting[0];
        DbgPrintf(2, "=>LibUsb-1.0: checking interface[%d] class:0x%x", i, setting->bInterfaceClass);
        if (setting->bInterfaceClass == kPrinterClass) {
            DbgPrintf(2, "=>LibUsb-1.0: printer interface class founded.(MFP)");
            continue;
        }
        return setting;
    }
    return nullptr;
}

// Sorts the endpoints by type and direction into the fields of h. A field without a matching
// endpoint keeps its 0, which the caller reads as missing; when two endpoints match the same
// field, the later one wins.
void TakeEndpoints(LibUsbIoHandleStructure* h, const libusb_interface_descriptor* setting)
{
    for (int e = 0; e < setting->bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = setting->endpoint[e];
        // Bit 7 of the address is the direction: 0x81 & 0x80 is not zero, so 0x81 is an IN
        // endpoint, while 0x02 gives 0 and is an OUT endpoint.
        const bool in = (ep.bEndpointAddress & kDirectionIn) != 0;
        DbgPrintf(2, "LibUsb_InitializeInterface - End point %d Direction: %s Type: %s ", e, in ? "In" : "Out",
                  TypeName(ep.bmAttributes));
        if (ep.bmAttributes == kTypeBulk && in)
            h->iBulkInEndpoint = ep.bEndpointAddress;
        else if (ep.bmAttributes == kTypeBulk)
            h->iBulkOutEndpoint = ep.bEndpointAddress;
        else if (ep.bmAttributes == kTypeInterrupt && in)
            h->iInterruptInEndpoint = ep.bEndpointAddress;
        else if (ep.bmAttributes == kTypeControl)
            h->iControlEndpoint = ep.bEndpointAddress;
    }
}

// Opens the device, configures it if needed and claims h->iInterface, which must be set already. A
// failure after the open leaves pHandle set; LibUsb_CloseDeviceHandle closes it later.
bool OpenAndClaim(LibUsbIoHandleStructure* h)
{
    int rc = libusb_open(h->pDevice, &h->pHandle);
    if (rc != LIBUSB_SUCCESS) {
        DbgPrintf(1, "libusb_open fail!");
        DbgPrintf(1, "Get Error code = %d", rc);
        // Null marks the device as not open, so the close function neither releases nor closes
        // anything.
        h->pHandle = nullptr;
        return false;
    }
    int configuration = 0;
    rc = libusb_get_configuration(h->pHandle, &configuration);
    if (rc != LIBUSB_SUCCESS) {
        DbgPrintf(1, "libusb_get_configuration fail!");
        DbgPrintf(1, "Get Error code = %d", rc);
        return false;
    }
    DbgPrintf(2, "LibUsb_InitializeInterface - Configuration Value = %d", configuration);
    DbgPrintf(2, "LibUsb_InitializeInterface - Interface value  = %d", h->iInterface);
    DbgPrintf(2, "LibUsb_InitializeInterface - Control Pipe Index = 0x%02X", h->iControlEndpoint);
    DbgPrintf(2, "LibUsb_InitializeInterface - Bulk In Pipe Index = 0x%02X", h->iBulkInEndpoint);
    DbgPrintf(2, "LibUsb_InitializeInterface - Bulk Out Pipe Index = 0x%02X", h->iBulkOutEndpoint);
    DbgPrintf(2, "LibUsb_InitializeInterface - Interrupt in pipe index=0x%02X", h->iInterruptInEndpoint);
    // Value 0 means that the device is unconfigured, and an interface can be claimed only in a
    // configured device, so this comes before the claim. Any other configuration is left as it is.
    if (configuration == 0) {
        DbgPrintf(2, " libusb_set_configuration config to 1");
        rc = libusb_set_configuration(h->pHandle, 1);
        if (rc != LIBUSB_SUCCESS) {
            DbgPrintf(1, "libusb_set_configuration failure for configuration value 1");
            DbgPrintf(1, "Get Error code = %d", rc);
            return false;
        }
    }
    rc = libusb_claim_interface(h->pHandle, h->iInterface);
    if (rc != LIBUSB_SUCCESS) {
        DbgPrintf(1, "usb_claim_interface failure for interface %d", h->iInterface);
        DbgPrintf(1, "Get Error code = %d", rc);
        // Busy is kept apart from other claim errors, so that a caller can tell an interface in
        // use from a device that failed.
        h->byHeldElsewhere = rc == LIBUSB_ERROR_BUSY ? 1 : 0;
        return false;
    }
    h->byInterfaceClaimed = 1;
    return true;
}

}  // namespace

LibUsbIoHandleStructure* LibUsb_CreateHandleStructure(libusb_device* device)
{
    // The parentheses zero every field: null handle, no claim, and endpoint numbers of 0 that
    // stand for "not found".
    LibUsbIoHandleStructure* h = new (std::nothrow) LibUsbIoHandleStructure();
    if (h == nullptr)
        return nullptr;
    // The own reference keeps the device alive after the caller frees its device list with
    // unreferencing. It is given back in LibUsb_CloseDeviceHandle.
    h->pDevice = libusb_ref_device(device);
    return h;
}

// Returns true only with the interface claimed. On false the structure stays with the caller, who
// must still close it.
bool LibUsb_InitializeInterface(LibUsbIoHandleStructure* h)
{
    DbgPrintf(2, "=>LibUsb_InitializeInterface");
    libusb_config_descriptor* config = nullptr;
    const int rc = libusb_get_active_config_descriptor(h->pDevice, &config);
    bool ok = false;
    if (rc != LIBUSB_SUCCESS) {
        DbgPrintf(1, "Get Error code = %d", rc);
    } else {
        const libusb_interface_descriptor* setting = ChooseSetting(config);
        if (setting != nullptr) {
            h->iInterface = setting->bInterfaceNumber;
            TakeEndpoints(h, setting);
            // Commands need both bulk directions, so the device is not even opened without them. A
            // missing interrupt endpoint is only logged, as it serves nothing but the push
            // buttons.
            if (h->iBulkInEndpoint == 0 || h->iBulkOutEndpoint == 0) {
                DbgPrintf(1, "Not all pipe found");
            } else {
                if (h->iInterruptInEndpoint == 0)
                    DbgPrintf(1, "Warning: Interrupt End Point is missing...");
                ok = OpenAndClaim(h);
            }
        }
        // The setting points into this descriptor, so it is freed only after the interface number
        // and endpoints have been copied into h.
        libusb_free_config_descriptor(config);
    }
    DbgPrintf(2, "<=LibUsb_InitializeInterface %s", ok ? "true" : "false");
    return ok;
}

// Undoes whatever stage was reached, in reverse order: claim, handle, device reference, memory.
// Null is accepted; afterwards h is gone and the caller must drop its pointer.
void LibUsb_CloseDeviceHandle(LibUsbIoHandleStructure* h)
{
    if (h == nullptr)
        return;
    if (h->pHandle != nullptr && h->byInterfaceClaimed)
        libusb_release_interface(h->pHandle, h->iInterface);
    if (h->pHandle != nullptr) {
        DbgPrintf(2, "  close device handle 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h->pHandle)));
        libusb_close(h->pHandle);
    }
    if (h->pDevice != nullptr)
        libusb_unref_device(h->pDevice);
    delete h;
}

namespace {

// Leaves out as a terminated string in all cases, empty on failure. size must be at least 1.
bool ReadString(libusb_device_handle* handle, uint8_t index, char* out, size_t size)
{
    std::memset(out, 0, size);
    // Index 0 is the USB way to say that the device has no such string, which counts as success
    // with an empty text.
    if (index == 0)
        return true;
    // One byte is held back for the terminator: a 32-byte buffer offers libusb 31 bytes.
    const int n = libusb_get_string_descriptor_ascii(handle, index, reinterpret_cast<unsigned char*>(out),
                                                     static_cast<int>(size - 1));
    if (n < 0) {
        DbgPrintf(1, "Libusb return error code: %d", n);
        std::memset(out, 0, size);
        return false;
    }
    out[size - 1] = '\0';
    return true;
}

}  // namespace

// Reads the texts in the order vendor, model, serial and stops at the first failure. The buffers
// after that point are not touched, so callers clear them beforehand.
bool LibUsb_GetDeviceString(LibUsbIoHandleStructure* h, char* vendor, size_t vendorSize, char* model,
                            size_t modelSize, char* serial, size_t serialSize)
{
    if (h == nullptr || h->pHandle == nullptr)
        return false;
    libusb_device_descriptor desc;
    const int rc = libusb_get_device_descriptor(h->pDevice, &desc);
    if (rc != LIBUSB_SUCCESS) {
        DbgPrintf(1, "Libusb return error code: %d", rc);
        return false;
    }
    bool ok = ReadString(h->pHandle, desc.iManufacturer, vendor, vendorSize);
    DbgPrintf(2, "szVendorName(%d): %s", desc.iManufacturer, vendor);
    ok = ok && ReadString(h->pHandle, desc.iProduct, model, modelSize);
    DbgPrintf(2, "szModelName(%d): %s", desc.iProduct, model);
    ok = ok && ReadString(h->pHandle, desc.iSerialNumber, serial, serialSize);
    DbgPrintf(2, "szSerialNumber(%d): %s", desc.iSerialNumber, serial);
    return ok;
}
