// Fuzz target: a target identifier as the caller gives it to open a device,
// through the text form of a device description and the list of network
// identifiers. What the description holds is checked against a splitting
// of the text here, and a USB description against the identifier written
// back from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "interface/ip_address_list.h"
#include "registry/device_description.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text.substr(0, 255)) {
        if (c == ':')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    fields.resize(fields.size() < 8 ? 8 : fields.size());
    return fields;
}

std::string Cut(const std::string& text, size_t size)
{
    return text.substr(0, size - 1);
}

bool Is(const std::string& kind, const char* name)
{
    return strcasecmp(kind.c_str(), name) == 0;
}

// "0x" and one to four hexadecimal digits: the value, else -1.
long PlainHex(const std::string& text)
{
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return -1;
    long value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'F' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else
            return -1;
    }
    return value;
}

void CheckUsb(const CDeviceDescription& d, const std::vector<std::string>& f)
{
    const long vid = PlainHex(f[1]);
    const long pid = PlainHex(f[2]);
    if (vid >= 0 && pid >= 0)
        Check(d.LinkType() != KS_LINK_NONE && d.Vid() == vid && d.Pid() == pid);
    if (d.LinkType() == KS_LINK_NONE)
        return;
    Check(d.Serial() == Cut(f[3], KS_ROW_SERIAL_SIZE));
    // The identifier written for a device with these identifiers and serial
    // names the same device again.
    KsDrvDeviceInformation info;
    std::memset(&info, 0, sizeof(info));
    info.LinkType = d.LinkType();
    info.InformationBlock.USB.wVID = d.Vid();
    info.InformationBlock.USB.wPID = d.Pid();
    std::memcpy(info.szSerialNumber, d.Serial(), std::strlen(d.Serial()) + 1);
    Check(d.CheckMatch(&info));
    CDeviceDescription::FillDeviceName(&info);
    Check(strnlen(info.szDeviceName, sizeof(info.szDeviceName)) < sizeof(info.szDeviceName));
    const CDeviceDescription again(info.szDeviceName);
    Check(again.LinkType() == d.LinkType() && again.Vid() == d.Vid() && again.Pid() == d.Pid());
    Check(std::strcmp(again.Serial(), d.Serial()) == 0);
}

void CheckTexts(const CDeviceDescription& d, const std::string& vendor, const std::string& product,
                const std::string& serial)
{
    Check(d.VendorText() == Cut(vendor, KS_ROW_VENDOR_TEXT_SIZE));
    Check(d.ProductText() == Cut(product, KS_ROW_IDENTITY_SIZE - KS_ROW_VENDOR_TEXT_SIZE));
    Check(d.Serial() == Cut(serial, KS_ROW_SERIAL_SIZE));
}

void CheckDescription(const std::string& text)
{
    const CDeviceDescription d(text.c_str());
    const std::vector<std::string> f = Split(text);
    Check(std::strcmp(d.Name(), "?") == 0 && d.Factory() == nullptr);
    if (Is(f[0], "usb") || Is(f[0], "virtual")) {
        Check(d.LinkType() == KS_LINK_NONE || d.LinkType() == (Is(f[0], "usb") ? KS_LINK_USB : KS_LINK_VIRTUAL_USB));
        CheckUsb(d, f);
    } else if (Is(f[0], "scsi")) {
        Check(d.LinkType() == KS_LINK_SCSI);
        CheckTexts(d, f[1], f[2], f[3]);
    } else if (Is(f[0], "tcpip")) {
        Check(d.LinkType() == KS_LINK_TCPIP);
        CheckTexts(d, f[3], f[4], f[5]);
    } else if (Is(f[0], "dualusb")) {
        Check(d.LinkType() == KS_LINK_NONE || d.LinkType() == KS_LINK_DUAL_USB);
        if (d.LinkType() == KS_LINK_DUAL_USB)
            Check(d.Serial() == Cut(f[5], KS_ROW_SERIAL_SIZE));
    } else {
        Check(d.LinkType() == KS_LINK_NONE);
    }
    char out[128];
    const int n = d.GetDescriptionString(out, sizeof(out));
    Check(n >= 0 && static_cast<size_t>(n) == strnlen(out, sizeof(out)) && static_cast<size_t>(n) < sizeof(out));
}

// The list keeps an identifier once: the same text again adds nothing.
void CheckAddressList(const std::string& text)
{
    const size_t before = IpAddressCount();
    AddIpAddress(text.c_str());
    const size_t after = IpAddressCount();
    Check(after == before || after == before + 1);
    AddIpAddress(text.c_str());
    Check(IpAddressCount() == after);
    if (after > 64)
        ClearIpAddressList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    CheckDescription(text);
    CheckAddressList(text);
    return 0;
}
