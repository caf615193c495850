// The record registry: every block the driver hands to its caller is taken
// here, so that whatever the caller never gives back is released with the
// driver.
#ifndef KS_MEMORY_MANAGER_H
#define KS_MEMORY_MANAGER_H

#include <cstdint>

#include "os/ks_mutex.h"

class CLLDMemoryManager {
public:
    CLLDMemoryManager();
    ~CLLDMemoryManager();

    CLLDMemoryManager(const CLLDMemoryManager&) = delete;
    CLLDMemoryManager& operator=(const CLLDMemoryManager&) = delete;

    // A new block of `size` bytes, or null when memory runs out.
    void* NewMem(uint32_t size);
    // Releases a block of this registry; null and foreign pointers are ignored.
    void DeleteMem(void* block);
    // True while the block is registered here.
    bool Holds(const void* block);
    // The size a registered block was taken with; 0 when it is not registered.
    uint32_t BlockSize(const void* block);

    uint32_t Capacity() const { return m_dwCapacity; }
    uint32_t Used() const { return m_dwUsed; }

private:
    struct Slot {
        int32_t inUse;
        void* block;
        uint32_t size;
    };

    bool Grow();

    mutex_Info m_Mutex;
    Slot* m_pSlots;
    uint32_t m_dwCapacity;
    uint32_t m_dwUsed;
};

#endif
