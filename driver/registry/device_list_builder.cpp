// The device list handed to the caller: a header and one array of entries
// chained in array order, every block taken from the record registry.
#include <cstdio>
#include <cstring>

#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/device_description.h"
#include "registry/memory_manager.h"
#include "registry/scanner_manager.h"

namespace {

struct InterfaceName {
    uint32_t linkType;
    const char* text;
};

// Searched from the top by InterfaceText, so the first row with a given link type decides its
// text.
const InterfaceName kInterfaceNames[] = {
    {KS_LINK_USB, "usb"},          {KS_LINK_SCSI, "scsi"},        {KS_LINK_FIREWIRE, "scsi"},
    {KS_LINK_DUAL_USB, "dualusb"}, {KS_LINK_TCPIP, "tcpip"},      {KS_LINK_VIRTUAL_USB, "virtual"},
};

const char* InterfaceText(uint32_t linkType)
{
    for (const InterfaceName& row : kInterfaceNames) {
        if (row.linkType == linkType)
            return row.text;
    }
    // Link types without a row give a fixed text rather than null, so callers can pass the result
    // straight to a %s format.
    return "???";
}

void CopyText(char* out, size_t size, const char* in)
{
    // A null slot is skipped, which matters in a refill, where the entries come from the caller.
    // Longer text is cut to size - 1 characters plus the ending zero.
    if (out != nullptr)
        std::snprintf(out, size, "%s", in);
}

// Writes one record's description into an entry whose text blocks exist.
void FillEntry(DEVLIST_ENTRY* entry, const CScannerManagerScannerItem* item)
{
    // Works on a copy, because FillDeviceName writes the name into the structure it is given; the
    // record keeps its description as it was enumerated.
    KsDrvDeviceInformation info = item->DeviceInformation;
    CDeviceDescription::FillDeviceName(&info);
    CopyText(entry->DeviceName, KS_DEVLIST_DEVICENAME_SIZE, info.szDeviceName);
    CopyText(entry->VendorName, KS_DEVLIST_VENDORNAME_SIZE, info.szVendorName);
    CopyText(entry->ModelName, KS_DEVLIST_MODELNAME_SIZE, info.szModelName);
    CopyText(entry->SerialNumber, KS_DEVLIST_SERIALNUMBER_SIZE, info.szSerialNumber);
    CopyText(entry->Interface, KS_DEVLIST_INTERFACE_SIZE, InterfaceText(info.LinkType));
    // The USB ids are read for these three link types alone; a SCSI or TCP/IP device reports VID
    // and PID as 0.
    const bool usbIds = info.LinkType == KS_LINK_USB || info.LinkType == KS_LINK_VIRTUAL_USB ||
                        info.LinkType == KS_LINK_DUAL_USB;
    entry->VID = usbIds ? info.InformationBlock.USB.wVID : 0;
    entry->PID = usbIds ? info.InformationBlock.USB.wPID : 0;
    // No block is taken for Address, which is why GiveBackEntries has nothing to release for it.
    entry->Address = nullptr;
    DbgPrintf(2, " Interface = %s", InterfaceText(info.LinkType));
    DbgPrintf(2, " VID = 0x%04X", entry->VID);
    DbgPrintf(2, " PID = 0x%04X", entry->PID);
    DbgPrintf(2, " Address = %s", "");
}

// Stops at the first failure without releasing the blocks already taken. The failed slot then
// holds null and the later ones keep the null from the caller's memset, so GiveBackEntries can run
// over a half-filled entry.
bool TakeTextBlocks(DEVLIST_ENTRY* entry, CLLDMemoryManager* registry)
{
    struct Block {
        char** slot;
        uint32_t size;
        const char* what;
    };
    const Block blocks[] = {
        {&entry->DeviceName, KS_DEVLIST_DEVICENAME_SIZE, "DeviceName"},
        {&entry->VendorName, KS_DEVLIST_VENDORNAME_SIZE, "VendorName"},
        {&entry->ModelName, KS_DEVLIST_MODELNAME_SIZE, "ModelName"},
        {&entry->SerialNumber, KS_DEVLIST_SERIALNUMBER_SIZE, "SerialNumber"},
        {&entry->Interface, KS_DEVLIST_INTERFACE_SIZE, "Interface"},
    };
    for (const Block& b : blocks) {
        *b.slot = static_cast<char*>(registry->NewMem(b.size));
        if (*b.slot == nullptr) {
            DbgPrintf(1, "memory allocation failed : %s", b.what);
            return false;
        }
        std::memset(*b.slot, 0, b.size);
    }
    return true;
}

// Text blocks go before the array, because their pointers live in it. Slots that were never filled
// must be null, which DeleteMem ignores.
void GiveBackEntries(DEVLIST_ENTRY* entries, uint32_t count, CLLDMemoryManager* registry)
{
    for (uint32_t i = 0; i < count; ++i) {
        registry->DeleteMem(entries[i].DeviceName);
        registry->DeleteMem(entries[i].VendorName);
        registry->DeleteMem(entries[i].ModelName);
        registry->DeleteMem(entries[i].SerialNumber);
        registry->DeleteMem(entries[i].Interface);
    }
    registry->DeleteMem(entries);
}

}  // namespace

long CScannerManager::GetDeviceInformationArray(DEVLIST** list, uint32_t* count, CLLDMemoryManager* registry)
{
    if (list == nullptr || count == nullptr)
        return -VAZU_PARAMETER_CHECK_ERROR;
    // A non-null *list selects a refill. That path takes no blocks, so registry may be null here
    // and is checked only afterwards; a caller who wants a new list must set *list to null first.
    if (*list != nullptr)
        return RefillList(*list, count);
    if (registry == nullptr) {
        *count = 0;
        return -VAZU_PARAMETER_CHECK_ERROR;
    }
    return BuildNewList(list, count, registry);
}

long CScannerManager::BuildNewList(DEVLIST** list, uint32_t* count, CLLDMemoryManager* registry)
{
    DEVLIST* header = static_cast<DEVLIST*>(registry->NewMem(sizeof(DEVLIST)));
    if (header == nullptr) {
        DbgPrintf(1, "memory allocation failed : %s", "DEVLIST");
        *count = 0;
        return -VAZU_ALLOCATE_MEMORY_FAILED;
    }
    header->Version = KS_RECORD_VERSION_200;
    header->pFirst = nullptr;
    // Having no devices is a success: the caller gets a header with a null pFirst and a count of
    // 0.
    if (m_dwItemCount == 0) {
        *list = header;
        *count = 0;
        DbgPrintf(1, "TotalDevice = %d", 0);
        return 0;
    }
    const uint64_t arrayBytes = uint64_t(sizeof(DEVLIST_ENTRY)) * m_dwItemCount;
    DEVLIST_ENTRY* entries = static_cast<DEVLIST_ENTRY*>(registry->NewMem(uint32_t(arrayBytes)));
    if (entries == nullptr) {
        DbgPrintf(1, "memory allocation failed : %s", "DEVLIST_ENTRY");
        registry->DeleteMem(header);
        *count = 0;
        return -VAZU_ALLOCATE_MEMORY_FAILED;
    }
    std::memset(entries, 0, size_t(arrayBytes));
    uint32_t index = 0;
    // The array is sized by m_dwItemCount but the loop follows the chain, so the two must agree; a
    // record linked without raising the count would be written past the end.
    for (CScannerManagerScannerItem* item = m_pFirstItem; item != nullptr; item = item->pNext, ++index) {
        DEVLIST_ENTRY* entry = &entries[index];
        // The failed entry is released too, since some of its blocks may exist: a failure at index
        // 2 gives back entries 0, 1 and 2.
        if (!TakeTextBlocks(entry, registry)) {
            // Nothing of a failed list reaches the caller, so all of it goes back.
            GiveBackEntries(entries, index + 1, registry);
            registry->DeleteMem(header);
            *count = 0;
            return -VAZU_ALLOCATE_MEMORY_FAILED;
        }
        FillEntry(entry, item);
        // The entries are contiguous, so a link can be set before its target is filled. With three
        // records, entry 0 points to 1, 1 to 2, and 2 to null.
        entry->Next = item->pNext != nullptr ? &entries[index + 1] : nullptr;
    }
    header->pFirst = entries;
    *list = header;
    *count = m_dwItemCount;
    DbgPrintf(1, "TotalDevice = %d", static_cast<int>(m_dwItemCount));
    return 0;
}

// Rewrites the caller's entries in place. The incoming count is not read; the chain itself is the
// limit, so five records and three entries give three filled entries and a count of 3.
long CScannerManager::RefillList(DEVLIST* list, uint32_t* count)
{
    list->Version = KS_RECORD_VERSION_200;
    uint32_t written = 0;
    DEVLIST_ENTRY* entry = list->pFirst;
    DEVLIST_ENTRY* last = nullptr;
    // A chain shorter than the record count ends the refill where it ends.
    for (CScannerManagerScannerItem* item = m_pFirstItem; item != nullptr && entry != nullptr; item = item->pNext) {
        FillEntry(entry, item);
        last = entry;
        ++written;
        entry = entry->Next;
    }
    // With fewer records than entries, the chain is cut after the last one filled, so old text
    // does not follow. The cut stays: three entries refilled from two records offer only two to a
    // later refill.
    if (last != nullptr)
        last->Next = nullptr;
    *count = written;
    DbgPrintf(1, "TotalDevice = %d", static_cast<int>(written));
    return 0;
}
