// The transport of a scanner reached over TCP through the companion
// service: the command block, the data and the status of each exchange
// travel as USB transfers in 52-byte headers.
//
// A transfer that fails leaves the byte stream in an unknown state (a late
// reply would be read as the next one), so the connection is dropped at
// once; `CheckDevice` then reports the link down, and the next exchange
// opens a new connection, with its own greeting, before it starts.
#ifndef KS_NETLINK_CTKIO_DIRECTLINK_H
#define KS_NETLINK_CTKIO_DIRECTLINK_H

#include "netlink/tk_client_directlink.h"
#include "transport/io_object.h"

class CTKIO_DIRECTLINK : public IoObject {
public:
    CTKIO_DIRECTLINK();
    ~CTKIO_DIRECTLINK() override;

    // Transport-table entries. The list has at most one record: the device
    // that TLK.json names, when its service greets and describes it.
    static void GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count);
    static IoObject* Create(KsDrvDeviceInformation* record);

    bool InitializeDevice(const KsDrvDeviceInformation* info) override;
    bool TerminateDevice() override;
    bool CheckDevice() override;
    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override;
    // Writes 8 bytes of push-button report.
    bool GetButtonStatus(uint8_t* report) override;

    bool IsConnected() const { return m_byConnected != 0; }

private:
    bool Open();
    void DropLink();
    bool EnsureLink();
    bool Exchange(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize, bool* transferFailed);

    CTKClient_DIRECTLINK* m_pClient;
    uint8_t m_byConnected;
    bool m_bLinkLost;  // dropped after a failure, not terminated: reopen on use
};

#endif
