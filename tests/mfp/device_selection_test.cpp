// The pieces of the choice among several attached KG20s: the target text
// the backend passes, and which device's serial number it names.
#include <gtest/gtest.h>

#include "usb/serial_match.h"
#include "usb/usb_target_id.h"

namespace {

// Runs two tables of cases, one through the parser that splits a target text into vendor id,
// product id and serial number, the other through the search for that serial among the attached
// devices. The two steps are tested apart, and no device is opened. Each row names itself in the
// trace, so a failure shows which input caused it.
struct TargetCase {
    const char* text;
    bool ok;
    unsigned vid, pid;
    const char* serial;
};

// The accepted rows show the rules: the prefix may be in either case, the numbers may be
// hexadecimal or decimal (16144 is 0x3F10, 528 is 0x0210), and the serial is all that follows the
// third colon, further colons included.
TEST(UsbTargetId, ReadsTheBackendsFormAndRefusesTheRest) {
    const TargetCase cases[] = {
        {"usb:0x3f10:0x0210:KG20EMU00002", true, 0x3F10, 0x0210, "KG20EMU00002"},
        {"USB:0x3F10:0x0212:A1", true, 0x3F10, 0x0212, "A1"},
        {"usb:16144:528:X", true, 0x3F10, 0x0210, "X"},
        {"usb:0x3f10:0x0210:with:colon", true, 0x3F10, 0x0210, "with:colon"},
        {"usb:0x3f10:0x0210:", false, 0, 0, ""},  // no serial: nothing to tell devices by
        {"usb:0x3f10:0x0210", false, 0, 0, ""},
        {"usb:0x13f10:0x0210:X", false, 0, 0, ""},
        {"usb:-1:0x0210:X", false, 0, 0, ""},
        {"usb:0x3f1g:0x0210:X", false, 0, 0, ""},
        {"usb::0x0210:X", false, 0, 0, ""},
        {"scsi:0x3f10:0x0210:X", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {nullptr, false, 0, 0, ""},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        ksmfp::UsbTargetId id;
        ASSERT_EQ(ksmfp::parseUsbTargetId(c.text, &id), c.ok);
        // A refused text promises nothing about the id, so the zeros in those rows are never
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(id.vid, c.vid);
        EXPECT_EQ(id.pid, c.pid);
        EXPECT_EQ(id.serial, c.serial);
    }
    ksmfp::UsbTargetId id;
    // A serial of 300 characters is refused although its form is right, so the length is bounded
    // too.
    EXPECT_FALSE(ksmfp::parseUsbTargetId(("usb:0x3f10:0x0210:" + std::string(300, 'A')).c_str(), &id));
}

struct MatchCase {
    const char* name;
    std::vector<std::string> serials;
    std::string target;
    ksmfp::SerialMatch::Kind kind;
    std::size_t index;
};

// The comparison is exact and covers the whole serial. An empty target finds nothing even when a
// device's own serial is empty, since devices with unreadable serials would otherwise be chosen by
// accident.
TEST(SerialMatch, OnlyASerialNumberHeldByExactlyOneDeviceNamesIt) {
    const MatchCase cases[] = {
        {"second of two", {"KG20EMU00001", "KG20EMU00002"}, "KG20EMU00002", ksmfp::SerialMatch::kOne, 1},
        {"first of two", {"KG20EMU00001", "KG20EMU00002"}, "KG20EMU00001", ksmfp::SerialMatch::kOne, 0},
        {"a prefix is not the serial", {"KG20EMU0000", "KG20EMU00001"}, "KG20EMU00001", ksmfp::SerialMatch::kOne, 1},
        {"letter case differs", {"kg20emu00001"}, "KG20EMU00001", ksmfp::SerialMatch::kNone, 0},
        {"gone", {"KG20EMU00001"}, "KG20EMU00009", ksmfp::SerialMatch::kNone, 0},
        {"unreadable serials", {"", ""}, "KG20EMU00001", ksmfp::SerialMatch::kNone, 0},
        {"empty target", {"", "KG20EMU00001"}, "", ksmfp::SerialMatch::kNone, 0},
        {"two with one serial", {"KG20EMU00007", "X", "KG20EMU00007"}, "KG20EMU00007",
         ksmfp::SerialMatch::kSeveral, 0},
        {"no devices", {}, "KG20EMU00001", ksmfp::SerialMatch::kNone, 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ksmfp::SerialMatch m = ksmfp::matchSerial(c.serials, c.target);
        EXPECT_EQ(m.kind, c.kind);
        // The index has a meaning only for a single match; the 0 in the other rows is a filler.
        if (c.kind == ksmfp::SerialMatch::kOne) EXPECT_EQ(m.index, c.index);
    }
}

}  // namespace
