// Registers the emulated multifunction model with the launcher's registry.
#ifndef KS_EMU_MFP_MODELS_H
#define KS_EMU_MFP_MODELS_H

#include <memory>

#include "../usb_device_model.h"

namespace emu {

// Registers "KG20" (options: see mfp_options.h and README in this folder).
void registerMfpModels();
// Builds one KG20 device from launcher options; throws
// std::invalid_argument for an unknown option or a bad value.
std::unique_ptr<UsbDeviceModel> makeMfpModel(const ModelOptions& options);

}  // namespace emu

#endif
