/*
 * Matches a device against one constant table of models and yields the row whose factory builds
 * the model object.
 */
#include "registry/device_table.h"

#include "ks_build_settings.h"
#include "model/model_family.h"

namespace {

const CDeviceDescription kRows[] = {
    CDeviceDescription(KS_LINK_USB, "ZOD50", ZOD50::Create, KS_USB_VENDOR_ID, KS_USB_PRODUCT_ZOD50),
    CDeviceDescription(),
};

}  // namespace

const CDeviceDescription* DeviceConfigurationArray()
{
    return kRows;
}

const CDeviceDescription* FindDeviceTableRow(const KsDrvDeviceInformation* device)
{
    // The first match wins, so row order is priority. Without the final KS_LINK_NONE row the walk
    // would leave the array.
    for (const CDeviceDescription* row = kRows; row->LinkType() != KS_LINK_NONE; ++row) {
        if (row->CheckMatch(device))
            return row;
    }
    return nullptr;
}

bool MatchDefaultDeviceArray(const KsDrvDeviceInformation* device)
{
    return FindDeviceTableRow(device) != nullptr;
}
