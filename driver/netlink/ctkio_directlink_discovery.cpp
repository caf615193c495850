// Discovery of the network scanner: TLK.json names it, its service greets
// and hands over the USB descriptors, from which the endpoints come.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "log/driver_log.h"
#include "netlink/ctkio_directlink.h"
#include "netlink/netlink_discovery_note.h"
#include "netlink/netlink_greeting.h"
#include "netlink/tlk_device_file.h"
#include "netlink/usb_endpoint_walk.h"

namespace {

constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kConfigurationDescriptor = 2;
constexpr uint16_t kDeviceDescriptorLength = 18;
constexpr uint16_t kConfigurationHeaderLength = 9;
constexpr int kReceiveTimeoutSeconds = 3;

// The device descriptor, then the configuration's header and the whole
// configuration it announces.
bool FetchConfiguration(CTKClient_DIRECTLINK& client, std::vector<uint8_t>* configuration)
{
    // The device descriptor only has to arrive in full: its bytes are not looked at, and the
    // record's IDs come from TLK.json.
    uint8_t device[kDeviceDescriptorLength];
    uint8_t header[kConfigurationHeaderLength];
    if (!client.GetDescriptor(kDeviceDescriptor, kDeviceDescriptorLength, device) ||
        !client.GetDescriptor(kConfigurationDescriptor, kConfigurationHeaderLength, header))
        return false;
    // The length is stored low byte first: 0x20 then 0x01 gives 0x0120, or 288 bytes.
    const uint16_t total = static_cast<uint16_t>(header[2] | (header[3] << 8));
    // The total counts the 9-byte header itself, so a smaller value is garbage; stopping here also
    // keeps a zero from asking for an empty buffer.
    if (total < kConfigurationHeaderLength) {
        DbgPrintf(1, " configuration total length %u is too short", total);
        return false;
    }
    // The second request starts from the beginning again, so the buffer holds the header too.
    configuration->resize(total);
    return client.GetDescriptor(kConfigurationDescriptor, total, configuration->data());
}

void FillRecord(const TlkDeviceFile& file, const NetLinkEndpoints& endpoints, KsDrvDeviceInformation* record)
{
    std::memset(record, 0, sizeof(*record));
    record->InformationBlock.USB.wVID = file.wVID;
    record->InformationBlock.USB.wPID = file.wPID;
    record->LinkType = KS_LINK_VIRTUAL_USB;
    // Each copy takes the size of the source array, so the record's field must be at least as
    // large as the one it is filled from.
    std::memcpy(record->szVendorName, file.szVendorName, sizeof(file.szVendorName));
    std::memcpy(record->szModelName, file.szProductName, sizeof(file.szProductName));
    std::memcpy(record->szSerialNumber, file.szSerialNo, sizeof(file.szSerialNo));
    std::memcpy(record->szLinkAddress, file.szIpAddr, sizeof(file.szIpAddr));
    record->wLinkPort = file.wPort;
    record->byBulkInEndpoint = endpoints.bulkIn;
    record->byBulkOutEndpoint = endpoints.bulkOut;
    record->byInterruptInEndpoint = endpoints.interruptIn;
    // Only type 1 gets the small piece; every other value in the file gets the large one.
    record->dwBulkMaxTransferSize = file.iDeviceType == 1 ? TK_PIECE_SIZE_SMALL : TK_PIECE_SIZE_LARGE;
}

void LogRecord(const KsDrvDeviceInformation& r)
{
    DbgPrintf(2, " device USB ID=%04X:%04X", r.InformationBlock.USB.wVID, r.InformationBlock.USB.wPID);
    DbgPrintf(2, " device info vendor = %s", r.szVendorName);
    DbgPrintf(2, " device info product = %s", r.szModelName);
    DbgPrintf(2, " device info serial = %s", r.szSerialNumber);
    DbgPrintf(2, " device info address = %s:%d", r.szLinkAddress, r.wLinkPort);
    DbgPrintf(2, " device info endpoints in=%d out=%d interrupt=%d", r.byBulkInEndpoint, r.byBulkOutEndpoint,
              r.byInterruptInEndpoint);
    DbgPrintf(2, " device info bulk max transfer size = %d", static_cast<int>(r.dwBulkMaxTransferSize));
}

// A scanner plugged in at the service's host is in use there, as a
// claimed USB scanner is busy.
NetLinkMiss MissOfGreeting(int status)
{
    // Reached only after a failed Connect. A mismatch, which is also the status when no greeting
    // came, falls to the default.
    switch (status) {
    case NETLINK_GREETING_BUSY:
    case NETLINK_GREETING_REAL_DEVICE:
        return NETLINK_MISS_BUSY;
    case NETLINK_GREETING_NODEVICE:
        return NETLINK_MISS_NO_DEVICE;
    default:
        return NETLINK_MISS_NO_LINK;
    }
}

// Goes from the file to the greeting to the descriptors, and writes the record only once all three
// have succeeded. Without a readable TLK.json no reason is noted, so the last miss stays
// NETLINK_MISS_NONE.
bool Discover(KsDrvDeviceInformation* record)
{
    TlkDeviceFile file;
    if (!ReadTlkDeviceFile(&file))
        return false;
    std::unique_ptr<CTKClient_DIRECTLINK> client(new (std::nothrow) CTKClient_DIRECTLINK());
    if (!client)
        return false;
    if (!client->Connect(file.szIpAddr, file.wPort, file.wVID, file.wPID, file.szSerialNo, kReceiveTimeoutSeconds)) {
        // Connect may have tried several times; the status is that of its last try.
        NoteNetLinkMiss(MissOfGreeting(client->LastGreetingStatus()), file.szSerialNo);
        return false;
    }
    std::vector<uint8_t> configuration;
    const bool fetched = FetchConfiguration(*client, &configuration);
    // Disconnect, unlike the destructor, notes the close of a served connection. An open that
    // follows within the settle time (1000 ms by default) is then retried if the service still
    // turns it away. It comes before the check so that a failed fetch is noted too.
    client->Disconnect();
    if (!fetched) {
        DbgPrintf(1, " get descriptor fail");
        NoteNetLinkMiss(NETLINK_MISS_NO_LINK, file.szSerialNo);
        return false;
    }
    FillRecord(file, FindScannerEndpoints(configuration.data(), configuration.size()), record);
    LogRecord(*record);
    return true;
}

}  // namespace

// On success the caller receives an array made with new[], to be released with delete[]; on any
// failure the list is null and the count 0.
void CTKIO_DIRECTLINK::GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count)
{
    DbgPrintf(2, "=>CTKIO_DIRECTLINK::GetDeviceList");
    // Cleared first, so that a reason from an earlier discovery cannot outlive one that succeeds.
    ClearNetLinkMiss();
    *list = nullptr;
    *count = 0;
    KsDrvDeviceInformation* record = new (std::nothrow) KsDrvDeviceInformation[1];
    if (record != nullptr && Discover(record)) {
        *list = record;
        *count = 1;
    } else {
        // Also reached with a null record when the allocation failed, which delete[] accepts.
        delete[] record;
    }
    DbgPrintf(2, "<=CTKIO_DIRECTLINK::GetDeviceList");
}
