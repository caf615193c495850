// The device the companion transport lists for the test's device file,
// opened as the driver opens it.
#ifndef KS_TESTS_NETLINK_COMPANION_DEVICE_H
#define KS_TESTS_NETLINK_COMPANION_DEVICE_H

#include <cstdint>
#include <memory>

#include "companion/ctkio.h"

namespace nltest {

// Null unless the list holds exactly one device.
inline std::unique_ptr<IoObject> OpenCompanionDevice()
{
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    CTKIO::GetDeviceList(&list, &count);
    if (count != 1)
        return nullptr;
    std::unique_ptr<IoObject> io(CTKIO::Create(&list[0]));
    delete[] list;
    return io;
}

}  // namespace nltest

#endif
