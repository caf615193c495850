// The transport through the local companion service: the service owns the
// USB device, and each transfer of a command exchange is handed to it
// through message queues and shared memory. No row of the transport table
// refers to it; it is complete for whoever adds one.
#ifndef KS_COMPANION_CTKIO_H
#define KS_COMPANION_CTKIO_H

#include "companion/tk_client.h"
#include "transport/io_object.h"

#define TK_LOCK_NAME_FORMAT "/private/tmp/.lockfile_%04X%04X%s"

class CTKIO : public IoObject {
public:
    CTKIO();
    ~CTKIO() override;

    // The device TLK.json names, when the device table accepts it; no
    // connection is made.
    static void GetDeviceList(KsDrvDeviceInformation** list, uint32_t* count);
    static IoObject* Create(KsDrvDeviceInformation* record);

    bool InitializeDevice(const KsDrvDeviceInformation* info) override;
    bool TerminateDevice() override;
    bool CheckDevice() override;
    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override;
    // Writes 8 bytes of push-button report.
    bool GetButtonStatus(uint8_t* report) override;

private:
    bool Exchange(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize, bool* transferFailed);

    CTKClient* m_pClient;
};

#endif
