/*
 * Checks the caller's print record, then turns it into the fields and device blocks of a
 * CImprinter; nothing is sent from here. CheckImprinterContent has to come first, since
 * ApplyImprinterParameter copies as many image and page bytes as the record states from the
 * caller's pointers. The apply step clears the old settings, switches on the counter, image and
 * date, and checks the per-page settings last against the resulting flags. When it fails, the
 * settings made so far remain, and the caller has to clear them.
 */
#include "imprinter/imprinter_settings.h"

#include "imprinter/imprinter.h"
#include "imprinter/imprinter_page_check.h"
#include "ks_status.h"
#include "log/driver_log.h"

namespace {

constexpr uint8_t kMaxDateTimeType = 6;

// A block's total (payload + header) must fit the header's DWORD.
bool FitsBlock(uint64_t payload)
{
    // The 64-bit sum cannot wrap for a 32-bit size: the largest payload that passes is 4294967288,
    // giving a total of exactly UINT32_MAX.
    return payload + KS_IMPRINTER_HEADER_SIZE <= UINT32_MAX;
}

void ApplyCounter(CImprinter* imp, const ImprinterParameter& p)
{
    if (!p.EnableCounter)
        return;
    imp->dwCounterStartValue = p.dwCounterStartValue;
    imp->dwCounterLength = p.CounterLength;
    imp->dwCounterYPosition = p.dwCounterYPosition;
    imp->byCounterControl = p.CounterControl;
    imp->byCounterOn = 1;
    imp->byPrintingOn = 1;
}

void ApplyImage(CImprinter* imp, const ImprinterParameter& p, const KsImprinterContent& c)
{
    if (!p.EnablePrintImage)
        return;
    imp->byPrintingOn = 1;
    imp->byImageOn = 1;
    imp->dwImageYPosition = p.dwPrintImageYPosition;
    imp->ImageBlock = DataBlock(c.imageData, p.dwPrintImageSize);
}

void ApplyDate(CImprinter* imp, const ImprinterParameter& p, const KsImprinterContent& c)
{
    if (p.DateTimeType == 0)
        return;
    imp->byPrintingOn = 1;
    imp->byDateOn = 1;
    // Type 0 has returned above, so this cannot wrap: types 1 to 6 become formats 0 to 5.
    imp->byDateFormat = uint8_t(p.DateTimeType - 1);
    imp->dwDateYPosition = p.dwDateTimeYPosition;
    // Without a text the date is still switched on, but DateBlock stays empty as ClearSettings
    // left it; BlocksBuilt allows for this.
    if (c.dateText != nullptr)
        imp->DateBlock = DateBlock(p, c.dateText);
}

bool ApplyMultiPage(CImprinter* imp, const ImprinterParameter& p, const KsImprinterContent& c)
{
    if (!p.EnableMultiPagesSetting)
        return true;
    imp->byMultiPageOn = 1;
    imp->MultiPageBlock = DataBlock(c.multiPageSettings, p.dwMultiPagesSettingSize);
    // Reads the flags that ApplyCounter, ApplyImage and ApplyDate set, so those must run before
    // this.
    const KsPrintContent content = {imp->byImageOn != 0, imp->byCounterOn != 0, imp->byDateOn != 0,
                                    p.DateTimeType};
    if (p.dwMultiPagesSettingSize != 0 &&
        !CheckPageSettings(c.multiPageSettings, p.dwMultiPagesSettingSize, content)) {
        DbgPrintf(1, "The datetime setting is out of the scope of the SetImprinterParameter defined.");
        return false;
    }
    return true;
}

// A block that should exist and is empty ran out of memory.
bool BlocksBuilt(const CImprinter* imp, const ImprinterParameter& p, const KsImprinterContent& c)
{
    // Even a block with no payload holds its 7-byte header, so an empty one can only mean a failed
    // allocation.
    if ((p.EnableCounter || p.DateTimeType != 0) && imp->CounterBlock.empty())
        return false;
    if (p.EnablePrintImage && imp->ImageBlock.empty())
        return false;
    if (p.DateTimeType != 0 && c.dateText != nullptr && imp->DateBlock.empty())
        return false;
    return !(p.EnableMultiPagesSetting && imp->MultiPageBlock.empty());
}

}  // namespace

void LogImprinterParameter(const ImprinterParameter& p)
{
    // DWORD fields are cast to int for %d, so values from 0x80000000 up are logged as negative
    // numbers.
    DbgPrintf(1, " ImprinterParameter.EnableCounter = %d", p.EnableCounter);
    DbgPrintf(1, " ImprinterParameter.EnablePrintImage = %d", p.EnablePrintImage);
    DbgPrintf(1, " ImprinterParameter.CounterLength = %d", p.CounterLength);
    DbgPrintf(1, " ImprinterParameter.DigitNumberDirection = %d", p.DigitNumberDirection);
    DbgPrintf(1, " ImprinterParameter.dwCounterStartValue = %d", static_cast<int>(p.dwCounterStartValue));
    DbgPrintf(1, " ImprinterParameter.dwCounterYPosition = %d", static_cast<int>(p.dwCounterYPosition));
    DbgPrintf(1, " ImprinterParameter.dwPrintImageYPosition = %d", static_cast<int>(p.dwPrintImageYPosition));
    DbgPrintf(1, " ImprinterParameter.dwPrintImageSize = %d", static_cast<int>(p.dwPrintImageSize));
    DbgPrintf(1, " ImprinterParameter.DateTimeType = %d", p.DateTimeType);
    DbgPrintf(1, " ImprinterParameter.DateTimeSeparateSymbolDirection = %d", p.DateTimeSeparateSymbolDirection);
    DbgPrintf(1, " ImprinterParameter.dwDateTimeYPosition = %d", static_cast<int>(p.dwDateTimeYPosition));
    DbgPrintf(1, " ImprinterParameter.EnableMultiPagesSetting = %d", p.EnableMultiPagesSetting);
    DbgPrintf(1, " ImprinterParameter.dwMultiPagesSettingSize = %d", static_cast<int>(p.dwMultiPagesSettingSize));
    DbgPrintf(1, " ImprinterParameter.CounterControl = 0x%02x", p.CounterControl);
}

long CheckImprinterContent(const ImprinterParameter& p, const KsImprinterContent& c)
{
    bool ok = p.DateTimeType <= kMaxDateTimeType;
    // The image and page sizes are checked only when their feature is switched on; a size of 0
    // passes with a null pointer.
    if (p.EnablePrintImage)
        ok = ok && FitsBlock(p.dwPrintImageSize) && (p.dwPrintImageSize == 0 || c.imageData != nullptr);
    if (p.EnableMultiPagesSetting)
        ok = ok && FitsBlock(p.dwMultiPagesSettingSize) &&
             (p.dwMultiPagesSettingSize == 0 || c.multiPageSettings != nullptr);
    if (!ok)
        DbgPrintf(1, " ImprinterParameter content does not match its sizes or layout.");
    return ok ? 0 : KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
}

long ApplyImprinterParameter(CImprinter* imp, const ImprinterParameter& p, const KsImprinterContent& c)
{
    imp->ClearSettings();
    ApplyCounter(imp, p);
    // The device takes the counter block whenever the counter or the date
    // prints; without a counter text its text bytes are zeros.
    if (p.EnableCounter || p.DateTimeType != 0)
        imp->CounterBlock = CounterBlock(p, c.counterText);
    ApplyImage(imp, p, c);
    ApplyDate(imp, p, c);
    if (!ApplyMultiPage(imp, p, c))
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    if (!BlocksBuilt(imp, p, c)) {
        DbgPrintf(1, "memory allocation failed : %s", "imprinter block");
        return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    // Set only once the needed blocks exist. The multi-page setting does not raise byPrintingOn,
    // so on its own it does not count as configured printing.
    if (imp->byPrintingOn)
        imp->byPrintingConfigured = 1;
    return 0;
}
