// Definitions of the data that ksmfp exports by name.
#include "interface/exported_data.h"

#include "interface/export_macro.h"
#include "ks_build_settings.h"

extern "C" {

KSMFP_EXPORT KSAPI_Driver_Interface* pKSAPI_Driver = nullptr;
KSMFP_EXPORT unsigned char blEndJob = 0;
KSMFP_EXPORT DeviceConfiguration DeviceConfigurationArray[] = {
    {KS_USB_VENDOR_ID, KS_USB_PRODUCT_KG20_A},
    {KS_USB_VENDOR_ID, KS_USB_PRODUCT_KG20_B},
    {KS_USB_VENDOR_ID, KS_USB_PRODUCT_KG20_C},
    {0, 0},
};
KSMFP_EXPORT std::uint32_t gHalftoneIndex = 0;
KSMFP_EXPORT char szSavePath[1024] = {0};
KSMFP_EXPORT libusb_context* pContext = nullptr;
KSMFP_EXPORT libusb_device_handle* dev_handle = nullptr;
KSMFP_EXPORT std::uint32_t gAttachCount = 0;

// The shared halftone table is exported under the name gHalftoneTbl; this
// reference keeps its definition in the library.
__attribute__((used)) const unsigned char* const kHalftoneTableOfDriver = gHalftoneTbl;
}
