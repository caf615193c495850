// Any text as TLK.json, through everything that reads its fields after the
// JSON reader: the texts must fit their fields, the numbers their widths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netlink/tlk_device_file.h"

namespace {

// A text field holds its terminator inside the field.
void CheckText(const char* field, size_t size)
{
    if (strnlen(field, size) >= size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TlkDeviceFile file;
    if (!ParseTlkDeviceText(text, &file))
        return 0;
    CheckText(file.szVendorName, sizeof(file.szVendorName));
    CheckText(file.szProductName, sizeof(file.szProductName));
    CheckText(file.szSerialNo, sizeof(file.szSerialNo));
    CheckText(file.szIpAddr, sizeof(file.szIpAddr));
    return 0;
}
