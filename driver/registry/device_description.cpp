/*
 * Describes devices by link type, identity bytes and serial, and converts between that form and
 * target identifier text. A row is built either from given ids or texts, or by splitting an
 * identifier at its colons; matching then compares the row with a reported device, or with another
 * row dressed up as one. The identity bytes are shared storage: USB links keep up to four 16-bit
 * ids there, the other links a vendor and a product text, so the link type must be known before
 * they are read. FillDeviceName writes the field order that ParseTargetId reads.
 */
#include "registry/device_description.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kMaxTargetIdRead = 255;
constexpr size_t kMaxFields = 8;
constexpr size_t kFieldSize = 256;

// A null input becomes empty text; longer input is cut, and the result ends in a zero byte either
// way.
void CopyText(char* out, size_t outSize, const char* in)
{
    std::snprintf(out, outSize, "%s", in != nullptr ? in : "");
}

// A USB identifier of the text (decimal, "0x" hexadecimal or 0 octal);
// false when it does not fit 16 bits: cut to its low bits the identifier
// would name another device.
bool ParseNumber(const char* text, uint16_t* value)
{
    char* end = nullptr;
    // strtoull sets errno only on failure, so an ERANGE left from an earlier call would reject a
    // good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    // strtoull accepts a minus sign and wraps the value, so -18446744073709551615 comes out as 1
    // and passes the range test; searching the consumed characters for '-' catches it. Text
    // without digits consumes nothing and yields 0 as an id.
    if (errno == ERANGE || v > 0xFFFF || std::memchr(text, '-', static_cast<size_t>(end - text)) != nullptr)
        return false;
    *value = static_cast<uint16_t>(v);
    return true;
}

// On failure the ids before the bad one are already written, so callers must discard the array.
bool ParseNumbers(const char* const* texts, size_t count, uint16_t* values)
{
    for (size_t i = 0; i < count; ++i) {
        if (!ParseNumber(texts[i], &values[i]))
            return false;
    }
    return true;
}

bool EqualNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

struct Fields {
    char text[kMaxFields][kFieldSize];
    size_t count;
};

// Splits at every ':'; fields beyond the last stay empty.
void SplitFields(const char* text, Fields* out)
{
    // The loop writes no terminators; each field's text ends at a byte zeroed here.
    std::memset(out, 0, sizeof(*out));
    size_t field = 0;
    size_t used = 0;
    for (size_t i = 0; i < kMaxTargetIdRead && text[i] != '\0'; ++i) {
        if (text[i] == ':') {
            // The eighth colon ends the split, since a ninth field has no slot.
            if (++field >= kMaxFields)
                break;
            used = 0;
            continue;
        }
        if (used + 1 < kFieldSize)
            out->text[field][used++] = text[i];
    }
    out->count = field + 1;
}

}  // namespace

CDeviceDescription::CDeviceDescription()
{
    Clear(nullptr);
}

CDeviceDescription::CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory, uint16_t vid,
                                       uint16_t pid)
{
    Clear(name);
    m_dwLinkType = linkType;
    m_pFactory = factory;
    SetUsbIds(vid, pid, 0, 0);
}

CDeviceDescription::CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory, uint16_t vid,
                                       uint16_t pid, uint16_t vid2, uint16_t pid2)
{
    Clear(name);
    m_dwLinkType = linkType;
    m_pFactory = factory;
    SetUsbIds(vid, pid, vid2, pid2);
}

CDeviceDescription::CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory,
                                       const char* vendor, const char* product)
{
    Clear(name);
    m_dwLinkType = linkType;
    m_pFactory = factory;
    SetTexts(vendor, product);
}

CDeviceDescription::CDeviceDescription(const char* targetId)
{
    Clear(nullptr);
    if (targetId != nullptr)
        ParseTargetId(targetId);
}

// Gives each member a value, so constructors must run it before their own settings. SetUsbIds
// depends on it too: it fills just the first 8 identity bytes and leaves the rest zero.
void CDeviceDescription::Clear(const char* name)
{
    std::memset(m_szName, 0, sizeof(m_szName));
    CopyText(m_szName, sizeof(m_szName), name != nullptr ? name : "?");
    std::memset(m_byIdentity, 0, sizeof(m_byIdentity));
    std::memset(m_szSerial, 0, sizeof(m_szSerial));
    m_dwLinkType = KS_LINK_NONE;
    m_pFactory = nullptr;
}

// Lays the ids out in host byte order at offsets 0, 2, 4 and 6, where the four getters read them.
void CDeviceDescription::SetUsbIds(uint16_t vid, uint16_t pid, uint16_t vid2, uint16_t pid2)
{
    const uint16_t ids[4] = {vid, pid, vid2, pid2};
    std::memcpy(m_byIdentity, ids, sizeof(ids));
}

void CDeviceDescription::SetTexts(const char* vendor, const char* product)
{
    std::memset(m_byIdentity, 0, sizeof(m_byIdentity));
    // The vendor text field holds 8 bytes: longer text is cut to 7 characters.
    CopyText(reinterpret_cast<char*>(m_byIdentity), KS_ROW_VENDOR_TEXT_SIZE, vendor);
    // The product text starts at byte 8, behind the vendor field, and has 120 bytes including its
    // terminator.
    CopyText(reinterpret_cast<char*>(m_byIdentity + KS_ROW_VENDOR_TEXT_SIZE),
             KS_ROW_IDENTITY_SIZE - KS_ROW_VENDOR_TEXT_SIZE, product);
}

uint16_t CDeviceDescription::Vid() const
{
    // Copying avoids a 16-bit read through a byte array, which may lack the alignment and would
    // break the aliasing rules.
    uint16_t v;
    std::memcpy(&v, m_byIdentity, 2);
    return v;
}

uint16_t CDeviceDescription::Pid() const
{
    uint16_t v;
    std::memcpy(&v, m_byIdentity + 2, 2);
    return v;
}

uint16_t CDeviceDescription::Vid2() const
{
    uint16_t v;
    std::memcpy(&v, m_byIdentity + 4, 2);
    return v;
}

uint16_t CDeviceDescription::Pid2() const
{
    uint16_t v;
    std::memcpy(&v, m_byIdentity + 6, 2);
    return v;
}

// Field 0 picks the layout of the rest. From usb:0x3F10:0x0150:SERIAL come the ids 0x3F10 and
// 0x0150 and, from field 3, the serial. An unknown kind or an id out of range leaves KS_LINK_NONE,
// which matches no device.
void CDeviceDescription::ParseTargetId(const char* text)
{
    Fields f;
    SplitFields(text, &f);
    const char* kind = f.text[0];
    const char* const ids[4] = {f.text[1], f.text[2], f.text[3], f.text[4]};
    uint16_t id[4] = {};
    m_dwLinkType = KS_LINK_NONE;
    if (EqualNoCase(kind, "usb") || EqualNoCase(kind, "virtual")) {
        if (!ParseNumbers(ids, 2, id))
            return;
        m_dwLinkType = EqualNoCase(kind, "usb") ? KS_LINK_USB : KS_LINK_VIRTUAL_USB;
        SetUsbIds(id[0], id[1], 0, 0);
        CopyText(m_szSerial, sizeof(m_szSerial), f.text[3]);
    } else if (EqualNoCase(kind, "scsi")) {
        m_dwLinkType = KS_LINK_SCSI;
        SetTexts(f.text[1], f.text[2]);
        CopyText(m_szSerial, sizeof(m_szSerial), f.text[3]);
    } else if (EqualNoCase(kind, "tcpip")) {
        // Fields 1 and 2 hold the network address and port, which are not kept, so vendor and
        // product start at field 3.
        m_dwLinkType = KS_LINK_TCPIP;
        SetTexts(f.text[3], f.text[4]);
        CopyText(m_szSerial, sizeof(m_szSerial), f.text[5]);
    } else if (EqualNoCase(kind, "dualusb")) {
        if (!ParseNumbers(ids, 4, id))
            return;
        m_dwLinkType = KS_LINK_DUAL_USB;
        SetUsbIds(id[0], id[1], id[2], id[3]);
        CopyText(m_szSerial, sizeof(m_szSerial), f.text[5]);
    }
}

// The device's link type picks the test, and the row must be of the same kind or its accepted
// partner. A serial rules a device out only when both sides have one, so a table row without a
// serial can serve more than one unit.
bool CDeviceDescription::CheckMatch(const KsDrvDeviceInformation* device) const
{
    if (device == nullptr)
        return false;
    if (m_szSerial[0] != '\0' && device->szSerialNumber[0] != '\0' &&
        std::strncmp(m_szSerial, device->szSerialNumber, sizeof(device->szSerialNumber)) != 0)
        return false;
    const uint32_t row = m_dwLinkType;
    switch (device->LinkType) {
    case KS_LINK_USB:
    case KS_LINK_VIRTUAL_USB:
        // USB and virtual USB stand in for each other, so a virtual row can match a real device
        // with the same ids.
        return (row == KS_LINK_USB || row == KS_LINK_VIRTUAL_USB) && device->InformationBlock.USB.wVID == Vid() &&
               device->InformationBlock.USB.wPID == Pid();
    case KS_LINK_SCSI:
    case KS_LINK_FIREWIRE: {
        if (row != KS_LINK_SCSI && row != KS_LINK_FIREWIRE)
            return false;
        // The extra zero byte ends the text even when the device's field is filled to its last
        // byte.
        char vendor[sizeof(device->InformationBlock.SCSI.szScsiVendor) + 1] = {};
        char product[sizeof(device->InformationBlock.SCSI.szScsiProduct) + 1] = {};
        std::memcpy(vendor, device->InformationBlock.SCSI.szScsiVendor, sizeof(vendor) - 1);
        std::memcpy(product, device->InformationBlock.SCSI.szScsiProduct, sizeof(product) - 1);
        return EqualNoCase(vendor, VendorText()) || EqualNoCase(product, ProductText());
    }
    case KS_LINK_DUAL_USB: {
        const KsDrvDualUsbIdentity& id = device->InformationBlock.DualUSB;
        return row == KS_LINK_DUAL_USB && id.wVID == Vid() && id.wPID == Pid() && id.wVID2 == Vid2() &&
               id.wPID2 == Pid2();
    }
    case KS_LINK_TCPIP:
        if (row != KS_LINK_TCPIP && row != KS_LINK_VIRTUAL_USB)
            return false;
        return VendorText()[0] == '\0' || EqualNoCase(device->szVendorName, VendorText());
    default:
        return false;
    }
}

bool CDeviceDescription::CheckMatch(const CDeviceDescription* other) const
{
    if (other == nullptr)
        return false;
    // Rebuilding the other row as a device lets one matcher serve both. This relies on the
    // information block sharing the layout of the identity bytes. The serial stays empty here, so
    // it never separates two rows.
    KsDrvDeviceInformation device;
    std::memset(&device, 0, sizeof(device));
    device.LinkType = other->m_dwLinkType;
    std::memcpy(&device.InformationBlock, other->m_byIdentity, sizeof(device.InformationBlock));
    return CheckMatch(&device);
}

int CDeviceDescription::GetDescriptionString(char* out, size_t outSize) const
{
    if (out == nullptr || outSize == 0)
        return 0;
    int n = 0;
    switch (m_dwLinkType) {
    case KS_LINK_NONE:
        n = std::snprintf(out, outSize, "None");
        break;
    case KS_LINK_USB:
        n = std::snprintf(out, outSize, "USB %04X:%04X", Vid(), Pid());
        break;
    case KS_LINK_SCSI:
        n = std::snprintf(out, outSize, "SCSI %s %s", VendorText(), ProductText());
        break;
    case KS_LINK_FIREWIRE:
        n = std::snprintf(out, outSize, "Firewire %s %s", VendorText(), ProductText());
        break;
    case KS_LINK_DUAL_USB:
        n = std::snprintf(out, outSize, "Dual USB %04X:%04X+%04X:%04X", Vid(), Pid(), Vid2(), Pid2());
        break;
    case KS_LINK_TCPIP:
        n = std::snprintf(out, outSize, "TCPIP %s %s", VendorText(), ProductText());
        break;
    case KS_LINK_VIRTUAL_USB:
        n = std::snprintf(out, outSize, "Virtual USB %04X:%04X", Vid(), Pid());
        break;
    default:
        n = std::snprintf(out, outSize, "???");
        break;
    }
    // snprintf returns the length it wanted to write, so the text in the buffer is measured
    // instead; a cut text gives outSize - 1.
    return n < 0 ? 0 : static_cast<int>(std::strlen(out));
}

void CDeviceDescription::FillDeviceName(KsDrvDeviceInformation* device)
{
    if (device == nullptr)
        return;
    char* out = device->szDeviceName;
    const size_t size = sizeof(device->szDeviceName);
    const KsDrvInformationBlock& id = device->InformationBlock;
    char scsiVendor[sizeof(id.SCSI.szScsiVendor) + 1] = {};
    char scsiProduct[sizeof(id.SCSI.szScsiProduct) + 1] = {};
    switch (device->LinkType) {
    case KS_LINK_USB:
        std::snprintf(out, size, "usb:0x%04X:0x%04X", id.USB.wVID, id.USB.wPID);
        break;
    case KS_LINK_SCSI:
    case KS_LINK_FIREWIRE:
        std::memcpy(scsiVendor, id.SCSI.szScsiVendor, sizeof(scsiVendor) - 1);
        std::memcpy(scsiProduct, id.SCSI.szScsiProduct, sizeof(scsiProduct) - 1);
        std::snprintf(out, size, "scsi:%s:%s", scsiVendor, scsiProduct);
        break;
    case KS_LINK_DUAL_USB:
        std::snprintf(out, size, "dualusb:0x%04X:0x%04X:0x%04X:0x%04X", id.DualUSB.wVID, id.DualUSB.wPID,
                      id.DualUSB.wVID2, id.DualUSB.wPID2);
        break;
    case KS_LINK_TCPIP: {
        const uint32_t a = id.TCPIP.dwAddress;
        // The lowest byte of the address is printed first: 0x04030201 comes out as 1.2.3.4.
        std::snprintf(out, size, "tcpip:%d.%d.%d.%d:%d:%.64s:%.64s", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF,
                      (a >> 24) & 0xFF, id.TCPIP.wPort, device->szVendorName, device->szModelName);
        break;
    }
    case KS_LINK_VIRTUAL_USB:
        std::snprintf(out, size, "virtual:0x%04X:0x%04X", id.USB.wVID, id.USB.wPID);
        break;
    default:
        std::snprintf(out, size, "???");
        break;
    }
    // The serial goes last, which is where ParseTargetId looks for it: field 3 after usb, virtual
    // and scsi, field 5 after dualusb and tcpip. Without a serial no colon is added.
    if (device->szSerialNumber[0] != '\0') {
        const size_t used = std::strlen(out);
        std::snprintf(out + used, size - used, ":%.127s", device->szSerialNumber);
    }
}
