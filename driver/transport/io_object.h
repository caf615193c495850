// The device I/O object: one per attached scanner. The base owns the
// twelve-byte command set, the sense decoding and the last status; a
// transport derives from it and supplies the byte mover `DoIo`, opening,
// closing and the push-button read.
//
// Exchanges with one device never overlap: every command holds the object's
// I/O lock for its whole round trip (including the REQUEST SENSE a check
// condition leads to), whichever thread issues it. The lock is recursive
// because the sense request runs inside the exchange that asked for it.
#ifndef KS_IO_OBJECT_H
#define KS_IO_OBJECT_H

#include <cstdint>
#include <functional>
#include <mutex>

#include "os/ks_obj.h"
#include "transport/command_block.h"
#include "transport/ks_device_information.h"
#include "transport/sense_decoder.h"

// The kind of a pass-through transfer.
typedef uint32_t KSUSBIOTYPE;

constexpr uint32_t KS_INQUIRY_HEADER_SIZE = 5;
constexpr uint16_t KS_EAT_MAX_SIZE = 7;

class IoObject : public KSObj {
public:
    IoObject();
    virtual ~IoObject();

    IoObject(const IoObject&) = delete;
    IoObject& operator=(const IoObject&) = delete;

    virtual bool InitializeDevice(const KsDrvDeviceInformation* info);
    virtual bool TerminateDevice();
    virtual bool CheckDevice();
    virtual bool RequestSense(uint8_t argument);
    virtual bool ProcessSense();
    virtual bool MediaCheck(uint8_t* data, uint32_t size, uint8_t mode);
    virtual bool Inquiry(uint8_t* buffer, uint32_t size, uint8_t* table, uint16_t tableSize);
    virtual bool Inquiry(uint8_t* buffer, uint32_t size, uint8_t* table, uint16_t tableSize, uint8_t page);
    virtual bool ReserveUnit(uint8_t link);
    virtual bool ReleaseUnit(uint8_t link);
    virtual bool SetWindow(const uint8_t* data, uint32_t size);
    virtual bool Read(uint8_t* buffer, uint32_t size, uint16_t dataType);
    virtual bool ReadWithControlLink(uint8_t* buffer, uint32_t size, uint16_t dataType, uint8_t link);
    virtual bool ReadImage(void* context, uint8_t* front, uint8_t* rear, uint32_t size, uint16_t dataType,
                           uint32_t* sizeOut);
    virtual bool Send(const uint8_t* data, uint32_t size, uint16_t dataType);
    // One exchange: block out, then `inSize` bytes in or `outSize` bytes out
    // (never both), then the three-byte status.
    virtual bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) = 0;
    virtual bool DoIoPass(KSUSBIOTYPE ioType, uint8_t* data, uint32_t size, uint32_t timeout);
    virtual bool FilterBeforeIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize);
    virtual bool FilterAfterIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize, bool* handled);
    virtual bool GetButtonStatus(uint8_t* report) = 0;
    virtual bool PrepareReadImage();
    virtual bool FinishReadImage();
    virtual bool IoLockStart();
    virtual bool IoLockEnd();

    bool GetCtrlID(uint16_t* ctrlId) const;
    void SetIOTimeout(uint32_t timeout);
    static void GetLockName(const char* input, char* output, size_t outputSize);
    static void CheckAndFixString(char* text, int length);

    int32_t GetStatusWord() const { return static_cast<int32_t>(m_lStatus); }
    void SetStatusWord(int32_t status) { m_lStatus = status; }
    const KsSenseInformation& GetSenseInformation() const { return m_Sense; }
    const uint8_t* GetSenseBuffer() const { return m_bySenseBuffer; }
    const KsDrvDeviceInformation& GetDeviceInformation() const { return m_DeviceInformation; }
    const char* GetPortType() const { return szPortType; }
    const char* GetPortAddress() const { return szPortAddress; }
    bool IsSoftMultiFeed() const { return m_bySoftMultiFeed != 0; }
    uint32_t GetIOTimeout() const { return m_dwIOTimeout; }
    // The front side's end of page in the last two-buffer `ReadImage`, with
    // the sense that reported it: null unless the front read ended its page
    // (a plain end of page), whatever became of the rear read after it.
    const KsSenseInformation* FrontPageEndOfLastRead() const
    {
        return m_byFrontPageEnded ? &m_FrontPageEndSense : nullptr;
    }
    // The stored block of one command, as last sent.
    const uint8_t* GetCommandBlock(KsCommandSlot slot) const { return m_byCommand[slot]; }

protected:
    // Moves one command as separate transfers: the block, the data phase in
    // either direction, then the three-byte status. Links that relay USB
    // transfers one by one (the network link, the companion service) share it.
    struct PhaseTransfers {
        std::function<bool(uint8_t*, uint32_t)> controlOut;
        std::function<bool(uint8_t*, uint32_t)> bulkIn;
        std::function<bool(uint8_t*, uint32_t)> bulkOut;
    };
    // True when the device answered well; *transferFailed stays true when a
    // transfer itself failed, so the link can be dropped.
    bool ExchangeInPhases(const PhaseTransfers& link, uint8_t* command, uint8_t* data, uint32_t inSize,
                          uint32_t outSize, bool* transferFailed);
    // The transports' common checks of a reply.
    bool CheckDataControlID(const uint8_t* command, const uint8_t* data, uint32_t inSize);
    bool HandleStatusBlock(const uint8_t* command, const uint8_t* status);
    void SetPortTexts(const char* type, const char* address);
    std::recursive_mutex& IoMutex() { return m_ioMutex; }

    KsDrvDeviceInformation m_DeviceInformation;
    uint8_t m_bySoftMultiFeed;
    uint8_t m_byStoredMultiFeedEvent;
    uint8_t m_byWindowSet;
    uint32_t m_dwIOTimeout;
    uint8_t m_bySenseBuffer[KS_SENSE_LENGTH];
    KsSenseInformation m_Sense;
    char szPortType[16];
    char szPortAddress[16];
    uint16_t m_wCtrlID;
    uint8_t m_byCommand[KS_CMD_COUNT][KS_COMMAND_BLOCK_SIZE];

private:
    bool Exchange(KsCommandSlot slot, uint8_t* data, uint32_t inSize, uint32_t outSize);
    void BuildCommandBlocks();

    uint8_t m_byFrontPageEnded = 0;
    KsSenseInformation m_FrontPageEndSense{};

    std::recursive_mutex m_ioMutex;
};

#endif
