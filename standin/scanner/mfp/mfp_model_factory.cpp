/*
 * Parses the options first, so a bad one throws before a device exists.
 */
#include "mfp_models.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

namespace emu {

std::unique_ptr<UsbDeviceModel> makeMfpModel(const ModelOptions& options) {
    return std::make_unique<mfp::MfpUsbModel>(mfp::parseMfpOptions(options));
}

}  // namespace emu
