// Values the maker supplies at build time. They are placeholders chosen for
// this build; the emulated devices carry the same values in a header of their
// own, and conf/DeviceList_kestova_ds.conf lists the same identifiers.
#ifndef KS_BUILD_SETTINGS_H
#define KS_BUILD_SETTINGS_H

// The maker's USB vendor identifier.
#define KS_USB_VENDOR_ID 0x3F10
// Product identifier of the document scanner model "ZOD50" (driven by ksapi).
#define KS_USB_PRODUCT_ZOD50 0x0150
// Product identifiers of the multifunction family (driven by ksmfp), model "KG20".
#define KS_USB_PRODUCT_KG20_A 0x0210
#define KS_USB_PRODUCT_KG20_B 0x0211
#define KS_USB_PRODUCT_KG20_C 0x0212
// The fixed application identifier the backend passes to every KS call; its
// low half becomes the driver's 16-bit CtrlID.
#define KS_APPLICATION_ID 0x00004B53u
// Version text of the drivers.
#define KS_DRIVER_VERSION_TEXT "1.0.0"

#endif
