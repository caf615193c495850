// KSSetGamma: a caller's gamma table for one channel and head, widened to
// 16-bit entries on devices with 16-bit gamma.
#include <new>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "parameters/gamma_store_write.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kGammaEntries = 256;
constexpr uint32_t kGammaByte = 120;

bool HasSixteenBitGamma(CScannerManagerScannerItem* item)
{
    return (item->pScanner->InquiryBytes()[kGammaByte] >> 4) == 1;
}

// Entry i becomes the big-endian WORD {0, caller's byte i}.
uint8_t* WidenTable(const uint8_t* table)
{
    uint8_t* wide = new (std::nothrow) uint8_t[kGammaEntries * 2];
    if (wide == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < kGammaEntries; ++i) {
        wide[2 * i] = 0;
        wide[2 * i + 1] = table[i];
    }
    return wide;
}

long SetGamma(CScannerManagerScannerItem* item, const uint8_t* table, DWORD size, DWORD channel, DWORD head)
{
    const uint32_t n = item->wGammaBytesPerHead / KS_GAMMA_CHANNELS;
    const bool sixteen = HasSixteenBitGamma(item);
    if (table == nullptr || n == 0)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // Only a table of the store's size is taken as it is; the widening
    // reads 256 bytes, so a shorter table (or any other size on an 8-bit
    // device, which the widening cannot serve) is refused.
    if (size != n && (!sixteen || size < kGammaEntries || n != 2 * kGammaEntries)) {
        DbgPrintf(1, " Gamma table of %u bytes refused", static_cast<unsigned>(size));
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    uint8_t* widened = nullptr;
    if (size != n) {
        widened = WidenTable(table);
        if (widened == nullptr)
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    DbgPrintf(1, " Transform *** Size=%d   bits=%d   Filter=%d   head=%d", static_cast<int>(n), sixteen ? 16 : 8,
              static_cast<int>(channel), static_cast<int>(head));
    const long ret = IntenalSetGamma(item, widened != nullptr ? widened : table, n, sixteen ? 16 : 8, channel, head);
    delete[] widened;
    return ret;
}

}  // namespace

extern "C" long KSSetGamma(DWORD, DWORD* HDevice, BYTE* Table, DWORD Size, DWORD Bits, DWORD Filter, DWORD Head)
{
    DbgPrintf(1, "=> KSSetGamma -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " Size=%d   bits=%d   Filter=%d   head=%d", static_cast<int>(Size), static_cast<int>(Bits),
              static_cast<int>(Filter), static_cast<int>(Head));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item != nullptr ? SetGamma(item, Table, Size, Filter, Head) : KS_NEG(VAZU_NOT_FOUND_SCANNER);
    DbgPrintf(1, "<= KSSetGamma ret=%d", static_cast<int>(ret));
    return ret;
}
