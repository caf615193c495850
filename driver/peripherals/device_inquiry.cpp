/*
 * Finds one inquiry byte through a view that is given the stored length together with the data.
 */
#include "peripherals/device_inquiry.h"

#include "interface/inquiry_view.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"

uint8_t DeviceInquiryByte(const CScannerManagerScannerItem* item, uint32_t offset)
{
    if (item == nullptr || item->pScanner == nullptr)
        return 0;
    const InquiryView view(item->pScanner->InquiryBytes(), item->pScanner->GetInquiryLength());
    return view.Byte(offset);
}
