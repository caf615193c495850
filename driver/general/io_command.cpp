/*
 * Wraps a single typed transfer in the transport's IoLockStart and IoLockEnd and, when the opening
 * or the transfer fails, moves the transport's status into the device record.
 */
#include "general/io_command.h"

#include "registry/scanner_item.h"
#include "transport/io_object.h"

// A zero status leaves an earlier LastError in place, so a failure without a code does not erase
// it.
void KeepTransportError(CScannerManagerScannerItem* item)
{
    const int32_t status = item->pIoObject->GetStatusWord();
    if (status != 0)
        item->LastStatus.LastError = status;
}

bool ReadIOCommand(CScannerManagerScannerItem* item, uint8_t* buffer, uint32_t length, uint16_t dataType)
{
    IoObject* io = item->pIoObject;
    bool ok = io->IoLockStart();
    if (ok) {
        ok = io->Read(buffer, length, dataType);
        // Ends the bracket after a failed read too; a bracket that did not open is not ended.
        io->IoLockEnd();
    }
    if (!ok)
        KeepTransportError(item);
    return ok;
}

bool SendIOCommand(CScannerManagerScannerItem* item, const uint8_t* buffer, uint32_t length, uint16_t dataType)
{
    IoObject* io = item->pIoObject;
    bool ok = io->IoLockStart();
    if (ok) {
        ok = io->Send(buffer, length, dataType);
        io->IoLockEnd();
    }
    if (!ok)
        KeepTransportError(item);
    return ok;
}
