// A serial number's string descriptor as a device may send it: the text is
// the ASCII the driver reads, cut to its field, and a reply that is not a
// whole string descriptor gives no text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/usb_serial_number.h"

namespace {

// Builds a well-formed descriptor: total length, type, then UTF-16 units with the low byte first.
// "AB" gives a length of 6 and the text bytes 41 00 42 00. The length byte holds up to 126 units.
std::vector<unsigned char> Descriptor(const std::u16string& text) {
  std::vector<unsigned char> d = {static_cast<unsigned char>(2 + 2 * text.size()), LIBUSB_DT_STRING};
  for (char16_t c : text) {
    d.push_back(static_cast<unsigned char>(c & 0xFF));
    d.push_back(static_cast<unsigned char>(c >> 8));
  }
  return d;
}

struct Case {
  const char* name;
  std::vector<unsigned char> reply;
  // The number of characters written, or a negative libusb error.
  int result;
  std::string text;
};

TEST(UsbSerialNumber, TextOfEachReply) {
  std::vector<unsigned char> past_reply = Descriptor(u"ZOD5");
  // Claims 40 bytes where only 10 are present.
  past_reply[0] = 40;
  std::vector<unsigned char> wrong_type = Descriptor(u"ZOD5");
  wrong_type[1] = LIBUSB_DT_CONFIG;
  std::vector<unsigned char> odd = Descriptor(u"ZO");
  // Two header bytes and three of text: one whole unit, "Z", and half of the next, which is
  // dropped.
  odd[0] = 5;
  const std::string digits40 = "0123456789012345678901234567890123456789";
  // Each unit outside ASCII, U+0080 included, turns into one '?', so the length is kept. A NUL
  // unit ends the text, which is why "AB", NUL, "C" counts 2.
  const Case cases[] = {
      {"plain", Descriptor(u"ZOD50EMU0001"), 12, "ZOD50EMU0001"},
      {"outside ASCII", Descriptor(u"A\u00e9\u4e2dB\u0080"), 5, "A??B?"},
      {"longer than the field", Descriptor(u"0123456789012345678901234567890123456789"), 31, digits40.substr(0, 31)},
      {"a NUL character", Descriptor(std::u16string(u"AB") + char16_t(0) + u"C"), 2, "AB"},
      {"length past the reply", past_reply, LIBUSB_ERROR_IO, ""},
      {"not a string descriptor", wrong_type, LIBUSB_ERROR_IO, ""},
      {"odd length", odd, 1, "Z"},
      {"header only", Descriptor(u""), 0, ""},
      {"one byte", {4}, LIBUSB_ERROR_IO, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[32];
    // The filler makes a missing terminator or an untouched field visible, also for the error
    // cases, which must still leave an empty string.
    std::memset(out, 'x', sizeof out);
    // The field of 32 holds 31 characters and the terminator, so 40 digits are cut to 31.
    EXPECT_EQ(AsciiFromStringDescriptor(c.reply.data(), static_cast<int>(c.reply.size()), out, sizeof out), c.result);
    EXPECT_EQ(std::string(out), c.text);
  }
}

// Language ids follow the two header bytes, low byte first: 09 04 is 0x0409. A list that holds
// only its header has no language to offer and is an error.
TEST(UsbSerialNumber, FirstLanguageOfTheList) {
  const unsigned char english[] = {4, LIBUSB_DT_STRING, 0x09, 0x04};
  uint16_t language = 0;
  EXPECT_EQ(FirstLanguage(english, 4, &language), 0);
  EXPECT_EQ(language, 0x0409);
  EXPECT_EQ(FirstLanguage(english, 3, &language), LIBUSB_ERROR_IO);  // cut short
  const unsigned char empty_list[] = {2, LIBUSB_DT_STRING};
  EXPECT_EQ(FirstLanguage(empty_list, 2, &language), LIBUSB_ERROR_IO);
}

}  // namespace
