// Opening and releasing the queues and shared areas of the companion
// service. Nothing the service owns is removed here: the areas stay for its
// next client, and the queues go only when this client made them.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "companion/companion_lock_folder.h"
#include "companion/tk_area_map.h"
#include "companion/tk_client.h"
#include "log/driver_log.h"

namespace {

// Queues are private to the user: created 0600, and an existing one is
// used only when it is this user's and nobody else may touch it.
int OpenPrivateQueue(key_t key, bool* created, const char** error)
{
    // IPC_EXCL separates making a queue from finding one. Success here means this call made it,
    // and only then is `created` set, which later lets Release remove the queue.
    int id = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        *created = true;
        return id;
    }
    if (errno != EEXIST) {
        *error = std::strerror(errno);
        return -1;
    }
    // The key is already taken, so this only looks the queue up. If it was removed in the
    // meantime, msgget fails and its errno text is reported.
    id = msgget(key, 0);
    msqid_ds info;
    if (id < 0 || msgctl(id, IPC_STAT, &info) != 0) {
        *error = std::strerror(errno);
        return -1;
    }
    // Masking with 077 keeps the group and other bits: mode 0600 gives 0 and passes, 0660 gives
    // 060 and is refused.
    if (info.msg_perm.uid != geteuid() || (info.msg_perm.mode & 077) != 0) {
        *error = "queue belongs to another user or is open to others";
        return -1;
    }
    return id;
}

bool OpenArea(const TKAreaDescription& area, TKAreaSlot* slot, const char** error)
{
    // Without O_CREAT the area must already exist, and the 0600 has no effect.
    slot->fd = shm_open(area.shmName, O_RDWR, 0600);
    if (slot->fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // A failure here or below leaves the descriptor, and perhaps the mapping, in the slot. Release
    // cleans up from there.
    if (!MapTKArea(slot->fd, area, &slot->map, error))
        return false;
    char path[KS_LOCKF_PATH_SIZE];
    if (!PrepareCompanionLockFile(area.lockName, path, sizeof(path)) || !CreateKsLockf(&slot->lock, path)) {
        *error = "lock file cannot be opened";
        return false;
    }
    return true;
}

}  // namespace

CTKClient::CTKClient()
    : m_iSendQueue(-1), m_iReceiveQueue(-1), m_dwUnused(0), m_dwInterruptOutstanding(0),
      m_bCreatedSendQueue(false),
      m_bCreatedReceiveQueue(false)
{
    // Marks every slot as unopened, so that Release works on a client whose setup never ran or
    // stopped halfway.
    for (TKAreaSlot& slot : m_Areas) {
        slot.fd = -1;
        slot.map = nullptr;
        InitialInvalidKsLockf(&slot.lock);
    }
}

CTKClient::~CTKClient()
{
    Release();
}

bool CTKClient::InitMsgQueue(const char* deviceFile, const char** error)
{
    // ftok needs an existing file. Both keys are derived before a queue is opened, so a missing
    // device file creates nothing.
    const key_t sendKey = ftok(deviceFile, TKMSG_SEND_PROJECT);
    const key_t receiveKey = ftok(deviceFile, TKMSG_RECEIVE_PROJECT);
    if (sendKey == -1 || receiveKey == -1) {
        *error = std::strerror(errno);
        return false;
    }
    // The receive queue is tried only once the send queue is open. If it fails, the send queue
    // stays recorded for Release.
    m_iSendQueue = OpenPrivateQueue(sendKey, &m_bCreatedSendQueue, error);
    if (m_iSendQueue >= 0)
        m_iReceiveQueue = OpenPrivateQueue(receiveKey, &m_bCreatedReceiveQueue, error);
    return m_iSendQueue >= 0 && m_iReceiveQueue >= 0;
}

bool CTKClient::InitSharedMemory(const char** error)
{
    // Stops at the first area that fails; those opened before it stay open until Release.
    for (int i = 0; i < TK_AREA_COUNT; ++i) {
        if (!OpenArea(TKAreas[i], &m_Areas[i], error))
            return false;
    }
    return true;
}

// Every handle goes back to its unopened value, so a second call, such as the destructor's after
// an explicit one, removes, unmaps and closes nothing twice.
void CTKClient::Release()
{
    if (m_bCreatedSendQueue && m_iSendQueue >= 0)
        msgctl(m_iSendQueue, IPC_RMID, nullptr);
    if (m_bCreatedReceiveQueue && m_iReceiveQueue >= 0)
        msgctl(m_iReceiveQueue, IPC_RMID, nullptr);
    m_iSendQueue = -1;
    m_iReceiveQueue = -1;
    m_bCreatedSendQueue = false;
    m_bCreatedReceiveQueue = false;
    for (int i = 0; i < TK_AREA_COUNT; ++i) {
        TKAreaSlot& slot = m_Areas[i];
        // The size must come from the same table entry that the area was mapped with.
        if (slot.map != nullptr)
            munmap(slot.map, TKAreas[i].size);
        slot.map = nullptr;
        if (slot.fd >= 0)
            close(slot.fd);
        slot.fd = -1;
        DestroyKsLockf(&slot.lock);
    }
    m_dwInterruptOutstanding = 0;
}
