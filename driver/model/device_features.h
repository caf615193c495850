// Model feature numbers. A model passes a list of them, ended by 0, to its
// constructor; the driver asks the model about one number at a time.
#ifndef KS_DEVICE_FEATURES_H
#define KS_DEVICE_FEATURES_H

enum Device_Features : int {
    KS_FEATURE_LIST_END = 0,
    KS_FEATURE_BACKGROUND_LINE_CORRECTION = 8,
    KS_FEATURE_KEEP_SCALED_TRANSFER_CONTINUOUS = 11,
    KS_FEATURE_Q9_EOP_STYLE = 22,
    KS_FEATURE_Q9_EOP_BY_FLAG = 23,
    KS_FEATURE_FIXED_PIXEL_BOUNDS = 28,
    KS_FEATURE_DRIVER_HALFTONE = 30,
    KS_FEATURE_SCALED_TRANSFER = 31,
    KS_FEATURE_USB_PORT_TEXTS = 35,
    KS_FEATURE_DRIVER_ERROR_DIFFUSION = 38,
    KS_FEATURE_RETRY_INQUIRY = 41,
    KS_FEATURE_DEVICE_JPEG = 65,
    KS_FEATURE_MINIMUM_RES_75 = 67,
    KS_FEATURE_HIGHEST = 71,  // the bitmap holds numbers up to this one
};

#endif
