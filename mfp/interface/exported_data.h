// The data that ksmfp exports by name besides its functions.
#ifndef KSMFP_EXPORTED_DATA_H
#define KSMFP_EXPORTED_DATA_H

#include <libusb.h>

#include <cstdint>

#include "halftone_table.h"

class KSAPI_Driver_Interface;

// One row of the devices this driver serves; the table ends with a row whose
// product identifier is 0.
struct DeviceConfiguration {
    std::uint16_t wVID;
    std::uint16_t wPID;
};

extern "C" {
extern KSAPI_Driver_Interface* pKSAPI_Driver;
extern unsigned char blEndJob;
extern DeviceConfiguration DeviceConfigurationArray[];
extern std::uint32_t gHalftoneIndex;
extern char szSavePath[1024];
extern libusb_context* pContext;
extern libusb_device_handle* dev_handle;
extern std::uint32_t gAttachCount;
}

#endif
