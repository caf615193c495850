/*
 * Records heap blocks in a growing table of slots, searched linearly by address. NewMem uses the
 * first free slot and calls Grow when the table is full, while DeleteMem empties a slot for reuse.
 * These two, Holds and BlockSize work under m_Mutex; Grow does not lock, so its caller must
 * already hold the mutex.
 */
#include "registry/memory_manager.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kGrowBy = 10;
}

CLLDMemoryManager::CLLDMemoryManager() : m_pSlots(nullptr), m_dwCapacity(0), m_dwUsed(0)
{
    InitialInvalidKsMutex(&m_Mutex);
    CreateKsMutex(&m_Mutex);
}

CLLDMemoryManager::~CLLDMemoryManager()
{
    for (uint32_t i = 0; i < m_dwCapacity; ++i) {
        if (m_pSlots[i].inUse)
            std::free(m_pSlots[i].block);
    }
    delete[] m_pSlots;
    DestroyKsMutex(&m_Mutex);
}

bool CLLDMemoryManager::Grow()
{
    // The trailing parentheses zero the new slots, so they read as free. The 11th live block takes
    // the table from 10 to 20 slots; if this allocation fails, the old table stays as it was.
    Slot* grown = new (std::nothrow) Slot[m_dwCapacity + kGrowBy]();
    if (grown == nullptr)
        return false;
    if (m_pSlots != nullptr)
        std::memcpy(grown, m_pSlots, sizeof(Slot) * m_dwCapacity);
    delete[] m_pSlots;
    m_pSlots = grown;
    m_dwCapacity += kGrowBy;
    return true;
}

void* CLLDMemoryManager::NewMem(uint32_t size)
{
    LockKsMutex(&m_Mutex);
    void* block = nullptr;
    if (m_dwUsed < m_dwCapacity || Grow()) {
        for (uint32_t i = 0; i < m_dwCapacity; ++i) {
            if (m_pSlots[i].inUse)
                continue;
            // A zero-byte request still yields a distinct block to give back.
            block = std::malloc(size == 0 ? 1 : size);
            // A failed malloc leaves the slot free and the used count unchanged.
            if (block != nullptr) {
                m_pSlots[i].block = block;
                m_pSlots[i].size = size;
                m_pSlots[i].inUse = 1;
                ++m_dwUsed;
            }
            break;
        }
    }
    UnlockKsMutex(&m_Mutex);
    return block;
}

void CLLDMemoryManager::DeleteMem(void* block)
{
    if (block == nullptr)
        return;
    LockKsMutex(&m_Mutex);
    for (uint32_t i = 0; i < m_dwCapacity; ++i) {
        if (m_pSlots[i].inUse && m_pSlots[i].block == block) {
            std::free(block);
            m_pSlots[i].block = nullptr;
            m_pSlots[i].size = 0;
            m_pSlots[i].inUse = 0;
            --m_dwUsed;
            break;
        }
    }
    UnlockKsMutex(&m_Mutex);
}

bool CLLDMemoryManager::Holds(const void* block)
{
    bool found = false;
    LockKsMutex(&m_Mutex);
    for (uint32_t i = 0; i < m_dwCapacity && !found; ++i)
        found = m_pSlots[i].inUse && m_pSlots[i].block == block;
    UnlockKsMutex(&m_Mutex);
    return found;
}

uint32_t CLLDMemoryManager::BlockSize(const void* block)
{
    uint32_t size = 0;
    LockKsMutex(&m_Mutex);
    for (uint32_t i = 0; i < m_dwCapacity; ++i) {
        if (m_pSlots[i].inUse && m_pSlots[i].block == block) {
            // A registered zero-byte block also gives 0; Holds tells it from an unknown pointer.
            size = m_pSlots[i].size;
            break;
        }
    }
    UnlockKsMutex(&m_Mutex);
    return size;
}
