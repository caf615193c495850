/*
 * Takes the place of libusb by defining functions of the same names, which answer from one script
 * of bytes. Begin reads open flags and a descriptor layout from its front; the rest feeds the
 * transfers in the order they are made, and once it is used up each transfer reports that the
 * device is gone. The state is kept in g_script, so one script runs at a time. DeviceCanOpen works
 * out from the same script whether an open should succeed, for comparison with what the driver
 * did.
 */
#include "scripted_libusb.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The configuration part of the script:
//   one byte of open flags (below)
//   one byte: interfaces (modulo 4); for each: one byte alternate settings
//   (modulo 3); for each setting: class, interface number, endpoints
//   (modulo 6), then address and attributes of each endpoint.
enum OpenFlag : uint8_t {
    kOpenFails = 0x01,
    kGetConfigurationFails = 0x02,
    // Does not stop an open by itself: the device reports configuration 0, and the open is only
    // lost if kSetConfigurationFails is set as well.
    kUnconfigured = 0x04,
    kSetConfigurationFails = 0x08,
    kClaimBusy = 0x10,
    kClaimFails = 0x20,
    kStringsFail = 0x40,
};

constexpr uint8_t kPrinterClass = 7;
// Compared with the whole attribute byte, so an endpoint with other bits set does not count as
// bulk.
constexpr uint8_t kBulk = 2;

struct EndpointSpec {
    uint8_t address;
    uint8_t attributes;
};
struct SettingSpec {
    uint8_t interfaceClass;
    uint8_t number;
    std::vector<EndpointSpec> endpoints;
};
using InterfaceSpec = std::vector<SettingSpec>;

// The bytes belong to the caller of Begin. The cursor at only moves forward, first through the
// configuration and then through the transfers.
struct Script {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t openFlags = 0;
    std::vector<InterfaceSpec> interfaces;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t ctrlId = 0;
    // Raised by a successful libusb_open and lowered by libusb_close, so 0 means that each open
    // was matched by a close.
    int openHandles = 0;

    bool Empty() const { return at >= size; }
    // Past the end this gives 0, so a script that is too short simply describes no further
    // interfaces, settings or endpoints.
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

Script g_script;
// Addresses that stand for the one device, its handle and the context.
char g_device;
char g_handle;
char g_context;

libusb_device* Device() { return reinterpret_cast<libusb_device*>(&g_device); }

// Reads depth first: an interface's settings and endpoints come before the next interface. For
// example 00 01 01 FF 00 02 81 02 02 02 means no flags, one interface with one setting of class FF
// and number 0, and two bulk endpoints, 81 in and 02 out. DeviceCanOpen accepts that device.
void ParseConfiguration(Script& s)
{
    s.openFlags = s.Byte();
    // The remainder keeps the count small for whatever byte comes: 7 gives three interfaces.
    s.interfaces.assign(s.Byte() % 4, InterfaceSpec());
    for (InterfaceSpec& itf : s.interfaces) {
        itf.resize(s.Byte() % 3);
        for (SettingSpec& setting : itf) {
            setting.interfaceClass = s.Byte();
            setting.number = s.Byte();
            setting.endpoints.resize(s.Byte() % 6);
            for (EndpointSpec& ep : setting.endpoints) {
                ep.address = s.Byte();
                ep.attributes = s.Byte();
            }
        }
    }
}

// One transfer in: its result, with up to `length` bytes delivered.
int TransferIn(unsigned char* data, int length, int* actual)
{
    *actual = 0;
    if (g_script.Empty())
        return LIBUSB_ERROR_NO_DEVICE;
    // Bits 0 and 1 choose the result, and bit 2 puts the control id into the data. The byte after
    // it is the wanted length.
    const uint8_t flags = g_script.Byte();
    const size_t want = g_script.Byte();
    // Bounded by the script's wish, the caller's buffer and the bytes left. A negative length is
    // raised to 0 first, as the cast would turn it into a huge size.
    const size_t n = std::min({want, static_cast<size_t>(std::max(length, 0)), g_script.size - g_script.at});
    std::memcpy(data, g_script.data + g_script.at, n);
    g_script.at += n;
    // The id goes in high byte first, 0x4B53 as 4B 53, so a script can produce a reply with the
    // right id without containing it.
    if ((flags & 4) != 0 && n >= 2) {
        data[0] = static_cast<unsigned char>(g_script.ctrlId >> 8);
        data[1] = static_cast<unsigned char>(g_script.ctrlId);
    }
    *actual = static_cast<int>(n);
    // The data and the count are delivered with an error result too, as libusb may do on a
    // timeout.
    static const int kResults[4] = {LIBUSB_SUCCESS, LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_IO, LIBUSB_ERROR_NO_DEVICE};
    return kResults[flags & 3];
}

}  // namespace

namespace scripted_libusb {

// Keeps the pointer and copies nothing, so the bytes must stay valid until End. Parsing comes last
// because it needs the data and size, and it leaves the cursor at the first transfer byte.
void Begin(const uint8_t* data, size_t size, uint16_t vendorId, uint16_t productId, uint16_t ctrlId)
{
    g_script = Script();
    g_script.data = data;
    g_script.size = size;
    g_script.vendorId = vendorId;
    g_script.productId = productId;
    g_script.ctrlId = ctrlId;
    ParseConfiguration(g_script);
}

// Also clears the handle count, so OpenHandles has to be asked before this.
void End()
{
    g_script = Script();
}

int OpenHandles()
{
    return g_script.openHandles;
}

bool DeviceCanOpen()
{
    const uint8_t refused = kOpenFails | kGetConfigurationFails | kClaimBusy | kClaimFails;
    const uint8_t flags = g_script.openFlags;
    // Any one refusing flag is enough, but an unconfigured device fails only if configuring it
    // fails too: flags 0x04 pass, 0x0C do not.
    if ((flags & refused) != 0 || ((flags & kUnconfigured) != 0 && (flags & kSetConfigurationFails) != 0))
        return false;
    const SettingSpec* chosen = nullptr;
    const auto& itfs = g_script.interfaces;
    // A single interface is taken whatever its class. Among several, the first whose first setting
    // is not of the printer class is chosen, and interfaces without settings are passed over.
    for (size_t i = 0; i < itfs.size() && chosen == nullptr; ++i) {
        if (!itfs[i].empty() && (itfs.size() == 1 || itfs[i][0].interfaceClass != kPrinterClass))
            chosen = &itfs[i][0];
        if (itfs.size() == 1)
            break;
    }
    if (chosen == nullptr)
        return false;
    uint8_t bulkIn = 0, bulkOut = 0;
    // A later endpoint of the same direction replaces an earlier one. Address 0 counts as none,
    // because 0 also stands for not found.
    for (const EndpointSpec& ep : chosen->endpoints) {
        if (ep.attributes == kBulk && (ep.address & 0x80) != 0)
            bulkIn = ep.address;
        else if (ep.attributes == kBulk)
            bulkOut = ep.address;
    }
    return bulkIn != 0 && bulkOut != 0;
}

}  // namespace scripted_libusb

extern "C" {

int libusb_init(libusb_context** ctx)
{
    *ctx = reinterpret_cast<libusb_context*>(&g_context);
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context*)
{
}

// The one device is followed by a null pointer that the returned count leaves out. The array is
// released by libusb_free_device_list.
ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list)
{
    *list = new libusb_device*[2]{Device(), nullptr};
    return 1;
}

void libusb_free_device_list(libusb_device** list, int)
{
    delete[] list;
}

// The device is a static object, so references need no counting.
libusb_device* libusb_ref_device(libusb_device* dev)
{
    return dev;
}

void libusb_unref_device(libusb_device*)
{
}

int libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* desc)
{
    std::memset(desc, 0, sizeof(*desc));
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->idVendor = g_script.vendorId;
    desc->idProduct = g_script.productId;
    // These indexes pick the texts in libusb_get_string_descriptor_ascii.
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

// Every array exactly as long as its count says, as libusb builds them.
int libusb_get_active_config_descriptor(libusb_device*, libusb_config_descriptor** config)
{
    auto* c = new libusb_config_descriptor();
    c->bLength = LIBUSB_DT_CONFIG_SIZE;
    c->bDescriptorType = LIBUSB_DT_CONFIG;
    c->bConfigurationValue = 1;
    c->bNumInterfaces = static_cast<uint8_t>(g_script.interfaces.size());
    // The trailing parentheses zero the fields that are not set below. With no interfaces this is
    // an array of length 0, which may still be deleted.
    auto* interfaces = new libusb_interface[g_script.interfaces.size()]();
    for (size_t i = 0; i < g_script.interfaces.size(); ++i) {
        const InterfaceSpec& spec = g_script.interfaces[i];
        interfaces[i].num_altsetting = static_cast<int>(spec.size());
        // An interface without settings gets a null pointer and a count of 0, so a caller must
        // look at the count before the first setting.
        auto* settings = spec.empty() ? nullptr : new libusb_interface_descriptor[spec.size()]();
        for (size_t a = 0; a < spec.size(); ++a) {
            settings[a].bLength = LIBUSB_DT_INTERFACE_SIZE;
            settings[a].bDescriptorType = LIBUSB_DT_INTERFACE;
            settings[a].bInterfaceNumber = spec[a].number;
            settings[a].bAlternateSetting = static_cast<uint8_t>(a);
            settings[a].bInterfaceClass = spec[a].interfaceClass;
            settings[a].bNumEndpoints = static_cast<uint8_t>(spec[a].endpoints.size());
            auto* eps = spec[a].endpoints.empty() ? nullptr
                                                  : new libusb_endpoint_descriptor[spec[a].endpoints.size()]();
            for (size_t e = 0; e < spec[a].endpoints.size(); ++e) {
                eps[e].bLength = LIBUSB_DT_ENDPOINT_SIZE;
                eps[e].bDescriptorType = LIBUSB_DT_ENDPOINT;
                eps[e].bEndpointAddress = spec[a].endpoints[e].address;
                eps[e].bmAttributes = spec[a].endpoints[e].attributes;
                eps[e].wMaxPacketSize = 512;
            }
            settings[a].endpoint = eps;
        }
        interfaces[i].altsetting = settings;
    }
    c->interface = interfaces;
    *config = c;
    return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config)
{
    if (config == nullptr)
        return;
    // Released from the inside out, since the inner pointers are stored in the outer arrays.
    // Deleting the null pointers of empty levels does nothing.
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a)
            delete[] itf.altsetting[a].endpoint;
        delete[] itf.altsetting;
    }
    delete[] config->interface;
    delete config;
}

int libusb_open(libusb_device*, libusb_device_handle** handle)
{
    // A refused open leaves the handle unset and the count alone, so no close may follow it.
    if ((g_script.openFlags & kOpenFails) != 0)
        return LIBUSB_ERROR_ACCESS;
    *handle = reinterpret_cast<libusb_device_handle*>(&g_handle);
    ++g_script.openHandles;
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle*)
{
    --g_script.openHandles;
}

// Configuration 0 is how libusb reports an unconfigured device; 1 agrees with bConfigurationValue
// in the descriptor.
int libusb_get_configuration(libusb_device_handle*, int* configuration)
{
    if ((g_script.openFlags & kGetConfigurationFails) != 0)
        return LIBUSB_ERROR_IO;
    *configuration = (g_script.openFlags & kUnconfigured) != 0 ? 0 : 1;
    return LIBUSB_SUCCESS;
}

// Success does not change the script's state: an unconfigured device goes on reporting
// configuration 0.
int libusb_set_configuration(libusb_device_handle*, int)
{
    return (g_script.openFlags & kSetConfigurationFails) != 0 ? LIBUSB_ERROR_IO : LIBUSB_SUCCESS;
}

int libusb_claim_interface(libusb_device_handle*, int)
{
    // Busy is tested first, so it wins when both claim flags are set.
    if ((g_script.openFlags & kClaimBusy) != 0)
        return LIBUSB_ERROR_BUSY;
    return (g_script.openFlags & kClaimFails) != 0 ? LIBUSB_ERROR_IO : LIBUSB_SUCCESS;
}

int libusb_release_interface(libusb_device_handle*, int)
{
    return LIBUSB_SUCCESS;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle*, uint8_t index, unsigned char* data, int length)
{
    if ((g_script.openFlags & kStringsFail) != 0)
        return LIBUSB_ERROR_PIPE;
    static const char* const kTexts[] = {"", "Kestova", "ZOD50", "FUZZ0001"};
    const char* text = index < 4 ? kTexts[index] : "";
    // The result is the number of characters, cut to the buffer. No terminator is written, so the
    // caller has to go by the count.
    const int n = std::min(static_cast<int>(std::strlen(text)), length);
    std::memcpy(data, text, static_cast<size_t>(n));
    return n;
}

int libusb_control_transfer(libusb_device_handle*, uint8_t requestType, uint8_t, uint16_t, uint16_t,
                            unsigned char* data, uint16_t length, unsigned int)
{
    if (g_script.Empty())
        return LIBUSB_ERROR_NO_DEVICE;
    // Taken before the direction is looked at, so a transfer in uses up this byte as well, though
    // its value plays no part there.
    const uint8_t flags = g_script.Byte();
    if ((requestType & LIBUSB_ENDPOINT_IN) != 0) {
        // There is no length byte here as in TransferIn: the reply is as long as asked for, or
        // whatever the script has left.
        const size_t n = std::min<size_t>(length, g_script.size - g_script.at);
        std::memcpy(data, g_script.data + g_script.at, n);
        g_script.at += n;
        return static_cast<int>(n);
    }
    // A command out: all of it, part of it or an error.
    switch (flags & 3) {
    case 0:
        return length;
    case 1:
        // A short write that is not an error: 7 bytes asked for, 3 reported as sent.
        return length / 2;
    case 2:
        return LIBUSB_ERROR_TIMEOUT;
    default:
        return LIBUSB_ERROR_PIPE;
    }
}

int libusb_bulk_transfer(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length,
                         int* actual, unsigned int)
{
    if ((endpoint & LIBUSB_ENDPOINT_IN) != 0)
        return TransferIn(data, length, actual);
    *actual = 0;
    if (g_script.Empty())
        return LIBUSB_ERROR_NO_DEVICE;
    const uint8_t flags = g_script.Byte();
    // A transfer out uses one byte of the script. If both low bits are clear everything counts as
    // sent, otherwise it fails with nothing sent.
    if ((flags & 3) != 0)
        return LIBUSB_ERROR_IO;
    *actual = length;
    return LIBUSB_SUCCESS;
}

int libusb_interrupt_transfer(libusb_device_handle*, unsigned char, unsigned char* data, int length, int* actual,
                              unsigned int)
{
    // Treated as a transfer in whatever the endpoint, and drawn from the same bytes as the bulk
    // replies, so the order of calls decides who gets which.
    return TransferIn(data, length, actual);
}

}  // extern "C"
