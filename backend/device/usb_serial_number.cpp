#include "usb_serial_number.h"

namespace {

constexpr int kHeaderSize = 2;  // bLength, bDescriptorType
// The language list is asked for as far as its first language, as libusb
// asks for it.
constexpr int kLanguageReplySize = 4;
constexpr int kLongestDescriptor = 255;

// The bytes of the descriptor that arrived and that its own length covers;
// 0 when it is not a string descriptor.
int DescriptorLength(const unsigned char* desc, int received) {
  if (desc == nullptr || received < kHeaderSize || desc[1] != LIBUSB_DT_STRING) return 0;
  const int length = desc[0];
  return length >= kHeaderSize && length <= received ? length : 0;
}

}  // namespace

int AsciiFromStringDescriptor(const unsigned char* desc, int received, char* out, size_t size) {
  if (out == nullptr || size == 0) return LIBUSB_ERROR_INVALID_PARAM;
  out[0] = '\0';
  const int length = DescriptorLength(desc, received);
  if (length == 0) return LIBUSB_ERROR_IO;
  size_t n = 0;
  // UTF-16LE code units; an odd last byte is no character.
  for (int at = kHeaderSize; at + 1 < length && n + 1 < size; at += 2) {
    const unsigned unit = desc[at] | (desc[at + 1] << 8);
    if (unit == 0) break;
    out[n++] = unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  out[n] = '\0';
  return static_cast<int>(n);
}

int FirstLanguage(const unsigned char* desc, int received, uint16_t* language) {
  if (DescriptorLength(desc, received) < kLanguageReplySize) return LIBUSB_ERROR_IO;
  *language = static_cast<uint16_t>(desc[2] | (desc[3] << 8));
  return 0;
}

int ReadUsbSerialNumber(libusb_device_handle* handle, uint8_t index, char* out, size_t size) {
  if (out == nullptr || size == 0) return LIBUSB_ERROR_INVALID_PARAM;
  out[0] = '\0';
  unsigned char reply[kLongestDescriptor] = {};
  int received = libusb_get_string_descriptor(handle, 0, 0, reply, kLanguageReplySize);
  if (received < 0) return received;
  uint16_t language = 0;
  const int found = FirstLanguage(reply, received, &language);
  if (found < 0) return found;
  received = libusb_get_string_descriptor(handle, index, language, reply, sizeof reply);
  if (received < 0) return received;
  return AsciiFromStringDescriptor(reply, received, out, size);
}
