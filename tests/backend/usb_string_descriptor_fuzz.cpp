// Fuzz target: a device's replies to the two requests of the serial-number
// read, the language list and the string descriptor, each of any length and
// content and each possibly failed, read into text fields of every size. The
// text stays inside its field, is terminated and holds only ASCII.
//
// Input: byte 0 the field's size (1 to 64) and which replies fail (bits 6
// and 7), byte 1 the length of the language reply, then that reply's bytes,
// then the string descriptor's.
#include <libusb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/usb_serial_number.h"

namespace {

struct Replies {
  const uint8_t* language = nullptr;
  size_t language_size = 0;
  const uint8_t* text = nullptr;
  size_t text_size = 0;
  bool language_fails = false, text_fails = false;
} g_replies;

}  // namespace

// The device's side of every control transfer the reading makes: libusb's
// own would reach a device, this one answers from the input.
extern "C" int LIBUSB_CALL libusb_control_transfer(libusb_device_handle*, uint8_t request_type, uint8_t request,
                                                   uint16_t value, uint16_t, unsigned char* data, uint16_t length,
                                                   unsigned int) {
  if (request_type != LIBUSB_ENDPOINT_IN || request != LIBUSB_REQUEST_GET_DESCRIPTOR ||
      (value >> 8) != LIBUSB_DT_STRING)
    __builtin_trap();
  const bool language = (value & 0xFF) == 0;
  if (language ? g_replies.language_fails : g_replies.text_fails) return LIBUSB_ERROR_PIPE;
  const uint8_t* reply = language ? g_replies.language : g_replies.text;
  const size_t n = std::min<size_t>(length, language ? g_replies.language_size : g_replies.text_size);
  if (n) std::memcpy(data, reply, n);
  return static_cast<int>(n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t field = 1 + data[0] % 64;
  g_replies.language_fails = data[0] & 0x80;
  g_replies.text_fails = data[0] & 0x40;
  const size_t language_size = std::min<size_t>(data[1], size - 2);
  g_replies.language = data + 2;
  g_replies.language_size = language_size;
  g_replies.text = data + 2 + language_size;
  g_replies.text_size = size - 2 - language_size;
  // The field with a guard after it, so that a write past it shows.
  std::vector<char> out(field + 1, '\x7f');
  auto* handle = reinterpret_cast<libusb_device_handle*>(&g_replies);
  const int n = ReadUsbSerialNumber(handle, 3, out.data(), field);
  if (out[field] != '\x7f') __builtin_trap();
  const size_t length = strnlen(out.data(), field);
  if (length >= field) __builtin_trap();
  if (n >= 0 ? static_cast<size_t>(n) != length : length != 0) __builtin_trap();
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(out[i]) >= 0x80) __builtin_trap();
  return 0;
}
