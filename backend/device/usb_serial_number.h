// The serial number of a USB device from its string descriptor. The
// descriptor comes from the device and is checked against what arrived
// before a byte of it is used; the text is plain ASCII as the driver reads
// it (each character outside ASCII as '?'), so that the target identifier
// built from it names the device the driver finds.
#ifndef KS_USB_SERIAL_NUMBER_H
#define KS_USB_SERIAL_NUMBER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

// The text of a string descriptor of which `received` bytes arrived, into
// `out` (`size` bytes, terminated, cut to size - 1 characters and at a NUL
// character); its length, or LIBUSB_ERROR_IO for a reply that is not a
// whole string descriptor.
int AsciiFromStringDescriptor(const unsigned char* desc, int received, char* out, size_t size);

// The first language of the device's language list (string descriptor 0),
// or LIBUSB_ERROR_IO when the reply holds none.
int FirstLanguage(const unsigned char* desc, int received, uint16_t* language);

// Reads string descriptor `index` of the open device in its first language
// as above; its length, or a negative libusb error with `out` empty.
int ReadUsbSerialNumber(libusb_device_handle* handle, uint8_t index, char* out, size_t size);

#endif
