/*
 * Passes the factory function, not a built device, to registerModel.
 */
#include "mfp_models.h"

#include "mfp_identity.h"

namespace emu {

void registerMfpModels() { registerModel(mfp::kModelName, makeMfpModel); }

}  // namespace emu
