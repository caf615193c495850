/*
 * Holds the built-in transport rows and an atomic pointer that can replace them, with null meaning
 * the built-in rows.
 */
#include "transport/io_objects.h"

#include <atomic>

#include "netlink/ctkio_directlink.h"
#include "transport/usb/usb_io.h"

const IoObjectsRow IoObjects[] = {
    {CUsbIO::GetDeviceList, CUsbIO::Create},
    {CTKIO_DIRECTLINK::GetDeviceList, CTKIO_DIRECTLINK::Create},
    {nullptr, nullptr},
};

namespace {
std::atomic<const IoObjectsRow*> g_activeTable{nullptr};
}

const IoObjectsRow* ActiveTransportTable()
{
    // Loaded once, so a concurrent SetTransportTable cannot change the pointer between test and
    // return.
    const IoObjectsRow* table = g_activeTable.load();
    return table != nullptr ? table : IoObjects;
}

void SetTransportTable(const IoObjectsRow* table)
{
    g_activeTable.store(table);
}
