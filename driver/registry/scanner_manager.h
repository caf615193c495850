// The registry of attached scanners: enumerates the devices through the
// transport table, keeps one per-device record for each device the device
// table accepts, and gives each a handle number from 1 to 127.
#ifndef KS_SCANNER_MANAGER_H
#define KS_SCANNER_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "ksapi_records.h"
#include "os/ks_mutex.h"
#include "registry/scanner_item.h"

class IoObject;
class CScanner;
class CLLDMemoryManager;

constexpr uint32_t KS_MAX_HANDLES = 128;  // handle 0 is never given out

struct KsDrvDeviceHandleMapNode {
    char szName[256];        // target identifier
    char szSecondName[256];  // always empty
    uint32_t dwHandle;
    CScannerManagerScannerItem* pItem;
    KsDrvDeviceHandleMapNode* pNext;
};

class CScannerManager {
public:
    CScannerManager();
    ~CScannerManager();

    CScannerManager(const CScannerManager&) = delete;
    CScannerManager& operator=(const CScannerManager&) = delete;

    void LockListOperate();
    void UnlockListOperate();

    CScannerManagerScannerItem* GetTargetScannerItem(uint32_t handle);
    bool FindDeviceHandle(const char* targetId, uint32_t* handle);
    // True when the target (null: any device) was seen at enumeration but
    // another process holds it, so it got no record.
    bool IsHeldElsewhere(const char* targetId) const;
    static uint16_t GetCtrlID() { return CtrlID; }
    static void SetCtrlID(uint16_t id) { CtrlID = id; }

    // Builds a new device list from registry blocks, or refills `*list`.
    long GetDeviceInformationArray(DEVLIST** list, uint32_t* count, CLLDMemoryManager* registry);
    void TerminateAllJobAndDevice();
    void RefreshItemList();

    CScannerManagerScannerItem* AddItem(IoObject* io, CScanner* model, const KsDrvDeviceInformation* info);
    void FillDeviceName(IoObject* io, CScanner* model, char* out);
    bool AddInDeviceHandleMap(KsDrvDeviceHandleMapNode* node);
    void DeleteAllItem();
    void DeleteDeviceHandleMap();
    bool RemoveFromDeviceHandleMap(uint32_t handle);
    static void DestroyDeviceList(DEVLIST* list);

    uint32_t ItemCount() const { return m_dwItemCount; }
    CScannerManagerScannerItem* FirstItem() const { return m_pFirstItem; }
    const KsDrvDeviceHandleMapNode* FirstNode() const { return m_pFirstNode; }

private:
    void EnumerateTransport(const struct IoObjectsRow& row);
    void AddDevice(const struct IoObjectsRow& row, KsDrvDeviceInformation* info);
    void RememberHeldElsewhere(const KsDrvDeviceInformation* info);
    uint32_t TakeFreeHandle();
    void DeleteItem(CScannerManagerScannerItem* item);
    void DropLastItem();
    long BuildNewList(DEVLIST** list, uint32_t* count, CLLDMemoryManager* registry);
    long RefillList(DEVLIST* list, uint32_t* count);

    mutex_Info m_ListLock;
    uint32_t m_dwItemCount;
    CScannerManagerScannerItem* m_pFirstItem;
    CScannerManagerScannerItem* m_pLastItem;
    KsDrvDeviceHandleMapNode* m_pFirstNode;
    uint32_t m_dwHandleUsed[KS_MAX_HANDLES];
    std::vector<std::string> m_heldElsewhere;  // target identifiers

    static uint16_t CtrlID;
};

#endif
