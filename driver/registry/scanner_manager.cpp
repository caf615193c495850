/*
 * Keeps two linked lists in step: the device records, and the map nodes that give each record a
 * handle and a name. RefreshItemList empties both and asks each transport for its devices;
 * AddDevice then builds the transport and model objects, AddItem appends the record and
 * AddInDeviceHandleMap numbers it. Lookups by handle or name go through the map, and removal takes
 * a device out of both lists. The list operations do not lock by themselves: LockListOperate and
 * UnlockListOperate leave that to the caller.
 */
#include "registry/scanner_manager.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/device_description.h"
#include "registry/device_hooks.h"
#include "registry/device_table.h"
#include "ksapi_interface.h"
#include "registry/device_hooks.h"
#include "transport/io_object.h"
#include "transport/io_objects.h"

uint16_t CScannerManager::CtrlID = 0;

CScannerManager::CScannerManager()
    : m_dwItemCount(0), m_pFirstItem(nullptr), m_pLastItem(nullptr), m_pFirstNode(nullptr)
{
    std::memset(m_dwHandleUsed, 0, sizeof(m_dwHandleUsed));
    InitialInvalidKsMutex(&m_ListLock);
    CreateKsMutex(&m_ListLock);
    // Starts by deleting whatever the lists hold, so the links, the count and the handle marks
    // must already be empty here.
    RefreshItemList();
}

CScannerManager::~CScannerManager()
{
    DeleteAllItem();
    DestroyKsMutex(&m_ListLock);
}

void CScannerManager::LockListOperate()
{
    LockKsMutex(&m_ListLock);
}

void CScannerManager::UnlockListOperate()
{
    UnlockKsMutex(&m_ListLock);
}

// Every earlier record pointer dies here and handles are numbered again from 1, so callers must
// look their devices up afresh.
void CScannerManager::RefreshItemList()
{
    DeleteAllItem();
    m_heldElsewhere.clear();
    for (const IoObjectsRow* row = ActiveTransportTable(); row->GetDeviceList != nullptr; ++row)
        EnumerateTransport(*row);
}

void CScannerManager::EnumerateTransport(const IoObjectsRow& row)
{
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    row.GetDeviceList(&list, &count);
    for (uint32_t i = 0; list != nullptr && i < count; ++i)
        AddDevice(row, &list[i]);
    // The array can go now because AddItem copied each description it kept into its record. It
    // must have been allocated with new[].
    if (count != 0)
        delete[] list;
}

// Owns io and model until AddItem succeeds, and deletes both on the paths before that. Afterwards
// they belong to the record, so a later failure must go through DropLastItem and not delete them
// again.
void CScannerManager::AddDevice(const IoObjectsRow& row, KsDrvDeviceInformation* info)
{
    const CDeviceDescription* tableRow = FindDeviceTableRow(info);
    // Devices that no table row serves are passed over before any object is created for them.
    if (tableRow == nullptr || tableRow->Factory() == nullptr)
        return;
    IoObject* io = row.Create != nullptr ? row.Create(info) : nullptr;
    CScanner* model = nullptr;
    try {
        model = tableRow->Factory()();
    } catch (const std::bad_alloc&) {
        model = nullptr;
    }
    if (io == nullptr || model == nullptr) {
        // Only a failed transport object counts as held elsewhere; a model that could not be built
        // leaves no note.
        if (io == nullptr && info->byHeldElsewhere)
            RememberHeldElsewhere(info);
        delete io;
        delete model;
        return;
    }
    if (AddItem(io, model, info) == nullptr) {
        delete io;
        delete model;
        return;
    }
    KsDrvDeviceHandleMapNode* node = new (std::nothrow) KsDrvDeviceHandleMapNode();
    if (node != nullptr) {
        FillDeviceName(io, model, node->szName);
        // AddItem has just appended the record, so it is the last one.
        node->pItem = m_pLastItem;
        if (AddInDeviceHandleMap(node))
            return;
        delete node;
    }
    // A device without a handle cannot be reached: it gets no record either.
    DropLastItem();
}

void CScannerManager::RememberHeldElsewhere(const KsDrvDeviceInformation* info)
{
    KsDrvDeviceInformation named = *info;
    CDeviceDescription::FillDeviceName(&named);
    named.szDeviceName[sizeof(named.szDeviceName) - 1] = '\0';
    DbgPrintf(1, "%s is held by another process", named.szDeviceName);
    try {
        m_heldElsewhere.emplace_back(named.szDeviceName);
    } catch (const std::bad_alloc&) {
        // Without the note the device only reads as not found.
    }
}

// A null targetId asks about any device, so it gives true as soon as one name is noted. Names
// compare without regard to case.
bool CScannerManager::IsHeldElsewhere(const char* targetId) const
{
    for (const std::string& name : m_heldElsewhere) {
        if (targetId == nullptr || strcasecmp(name.c_str(), targetId) == 0)
            return true;
    }
    return false;
}

void CScannerManager::DropLastItem()
{
    CScannerManagerScannerItem* last = m_pLastItem;
    if (last == nullptr)
        return;
    CScannerManagerScannerItem* previous = nullptr;
    // The chain has no back links, so the predecessor is found from the front. For A, B, C it ends
    // as B; for a single record it stays null and m_pFirstItem is cleared instead.
    for (CScannerManagerScannerItem* it = m_pFirstItem; it != last; it = it->pNext)
        previous = it;
    (previous != nullptr ? previous->pNext : m_pFirstItem) = nullptr;
    m_pLastItem = previous;
    --m_dwItemCount;
    DeleteItem(last);
}

// Takes ownership of io and model only when it returns a record; on null they are still the
// caller's.
CScannerManagerScannerItem* CScannerManager::AddItem(IoObject* io, CScanner* model, const KsDrvDeviceInformation* info)
{
    CScannerManagerScannerItem* item = new (std::nothrow) CScannerManagerScannerItem;
    if (item == nullptr)
        return nullptr;
    if (!InternalInitializeItem(item)) {
        delete item;
        return nullptr;
    }
    std::memcpy(&item->DeviceInformation, info, sizeof(item->DeviceInformation));
    item->pIoObject = io;
    item->pScanner = model;
    if (m_pLastItem != nullptr)
        m_pLastItem->pNext = item;
    else
        m_pFirstItem = item;
    m_pLastItem = item;
    ++m_dwItemCount;
    return item;
}

// Finds the record by its pair of objects, so it has to run after AddItem. Without a match, out
// stays an empty string.
void CScannerManager::FillDeviceName(IoObject* io, CScanner* model, char* out)
{
    std::memset(out, 0, KS_TARGET_ID_SIZE);
    for (CScannerManagerScannerItem* item = m_pFirstItem; item != nullptr; item = item->pNext) {
        if (item->pIoObject != io || item->pScanner != model)
            continue;
        KsDrvDeviceInformation info = item->DeviceInformation;
        CDeviceDescription::FillDeviceName(&info);
        std::memcpy(out, info.szDeviceName, KS_TARGET_ID_SIZE);
        out[KS_TARGET_ID_SIZE - 1] = '\0';
        return;
    }
}

// Hands out the lowest free number from 1 to KS_MAX_HANDLES - 1. 0 is kept to mean that none is
// left, so it can't be a valid handle.
uint32_t CScannerManager::TakeFreeHandle()
{
    for (uint32_t n = 1; n < KS_MAX_HANDLES; ++n) {
        if (m_dwHandleUsed[n] == 0) {
            m_dwHandleUsed[n] = 1;
            return n;
        }
    }
    return 0;
}

bool CScannerManager::AddInDeviceHandleMap(KsDrvDeviceHandleMapNode* node)
{
    // Every handle given out is marked, the first one included, so that
    // numbers follow enumeration order and are never given twice.
    const uint32_t handle = TakeFreeHandle();
    if (handle == 0) {
        DbgPrintf(1, "No free device handle for %s", node->szName);
        return false;
    }
    node->dwHandle = handle;
    node->pNext = nullptr;
    // Walking the address of the link instead of the node lets an empty map and a filled one be
    // extended by the same assignment.
    KsDrvDeviceHandleMapNode** tail = &m_pFirstNode;
    while (*tail != nullptr)
        tail = &(*tail)->pNext;
    *tail = node;
    return true;
}

CScannerManagerScannerItem* CScannerManager::GetTargetScannerItem(uint32_t handle)
{
    for (KsDrvDeviceHandleMapNode* node = m_pFirstNode; node != nullptr; node = node->pNext) {
        if (node->dwHandle == handle)
            return node->pItem;
    }
    return nullptr;
}

// A null targetId matches the first node, which gives the first device in the map. handle may be
// null when only the answer matters, and it is left untouched when nothing matches.
bool CScannerManager::FindDeviceHandle(const char* targetId, uint32_t* handle)
{
    bool found = false;
    for (KsDrvDeviceHandleMapNode* node = m_pFirstNode; node != nullptr && !found; node = node->pNext) {
        if (targetId == nullptr || strcasecmp(node->szName, targetId) == 0 ||
            strcasecmp(node->szSecondName, targetId) == 0) {
            if (handle != nullptr)
                *handle = node->dwHandle;
            found = true;
        }
    }
    DbgPrintf(1, "FindDeviceHandle ret=%d", found ? 1 : 0);
    return found;
}

void CScannerManager::TerminateAllJobAndDevice()
{
    for (KsDrvDeviceHandleMapNode* node = m_pFirstNode; node != nullptr; node = node->pNext) {
        // Only devices whose job has started a page are stopped and terminated.
        if (node->pItem == nullptr || node->pItem->dwPageCounter == 0)
            continue;
        // The job is stopped before its device is terminated. The loop reads the node's link after
        // both calls, so neither may remove the node from the map.
        uint32_t handle = node->dwHandle;
        StopJobOfDevice(0, &handle);
        KSTerminateDevice(0, &handle);
    }
}

// Frees the record and the objects it owns but does not unlink it. Callers take it out of the
// chain first, or reset the whole chain as DeleteAllItem does.
void CScannerManager::DeleteItem(CScannerManagerScannerItem* item)
{
    InternalDeleteItem(item);
    // A device terminated only through the driver's end still owns its
    // imprinter object.
    ReleaseImprinter(item);
    delete item->pIoObject;  // its destructor closes the device
    delete item->pScanner;
    delete item;
}

void CScannerManager::DeleteAllItem()
{
    CScannerManagerScannerItem* item = m_pFirstItem;
    while (item != nullptr) {
        // Read before DeleteItem, which frees the record holding the link.
        CScannerManagerScannerItem* next = item->pNext;
        DeleteItem(item);
        item = next;
    }
    m_pFirstItem = nullptr;
    m_pLastItem = nullptr;
    m_dwItemCount = 0;
    // The nodes point at the records just deleted, so the map cannot outlive them.
    DeleteDeviceHandleMap();
}

void CScannerManager::DeleteDeviceHandleMap()
{
    KsDrvDeviceHandleMapNode* node = m_pFirstNode;
    while (node != nullptr) {
        KsDrvDeviceHandleMapNode* next = node->pNext;
        delete node;
        node = next;
    }
    m_pFirstNode = nullptr;
    // Clearing the marks along with the nodes makes the next enumeration start at handle 1.
    std::memset(m_dwHandleUsed, 0, sizeof(m_dwHandleUsed));
}

// Removes the node and also deletes its record with the transport and model objects, so pointers
// from GetTargetScannerItem for this handle become invalid. An unknown handle changes nothing and
// gives false.
bool CScannerManager::RemoveFromDeviceHandleMap(uint32_t handle)
{
    for (KsDrvDeviceHandleMapNode** link = &m_pFirstNode; *link != nullptr; link = &(*link)->pNext) {
        KsDrvDeviceHandleMapNode* node = *link;
        if (node->dwHandle != handle)
            continue;
        *link = node->pNext;
        CScannerManagerScannerItem* item = node->pItem;
        // Unlink the record from the item list before it goes.
        CScannerManagerScannerItem* previous = nullptr;
        for (CScannerManagerScannerItem* it = m_pFirstItem; it != nullptr; previous = it, it = it->pNext) {
            if (it != item)
                continue;
            (previous != nullptr ? previous->pNext : m_pFirstItem) = it->pNext;
            // When the tail goes, its predecessor becomes the tail, or null if it was the only
            // record; AddItem relies on this to append.
            if (m_pLastItem == it)
                m_pLastItem = previous;
            --m_dwItemCount;
            DeleteItem(it);
            break;
        }
        // The number becomes free again: with 1, 2 and 3 in use, removing 2 makes 2 the next
        // handle given out.
        if (handle < KS_MAX_HANDLES)
            m_dwHandleUsed[handle] = 0;
        delete node;
        return true;
    }
    return false;
}

void CScannerManager::DestroyDeviceList(DEVLIST* list)
{
    if (list == nullptr)
        return;
    // Only for a list built with the ordinary allocator; lists handed to the
    // caller belong to the record registry and are released there.
    DEVLIST_ENTRY* entries = list->pFirst;
    // The links live inside the entries, so all text is released before the array. The entries are
    // one block, freed once through pFirst, which must still point at its start.
    for (DEVLIST_ENTRY* e = entries; e != nullptr; e = e->Next) {
        std::free(e->DeviceName);
        std::free(e->VendorName);
        std::free(e->ModelName);
        std::free(e->SerialNumber);
        std::free(e->Interface);
    }
    std::free(entries);
    std::free(list);
}
