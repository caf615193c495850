/*
 * Gathers the inquiry data and the slave resolution into one context and runs the checks over it,
 * stopping at the first that returns a message. CheckScanParameter fetches the stored request from
 * the model and turns the outcome into 1 or 0. When several limits are broken, the order of the
 * check table decides which message is logged.
 */
#include "check/scan_parameter_check.h"

#include "check/check_context.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"

namespace {

constexpr uint32_t kEatFlagByte = 125;
constexpr unsigned kEatFlagBit = 7;

typedef const char* (*SingleCheck)(const KsCheckContext&);

// In the order the device's limits are asked.
const SingleCheck kChecks[] = {
    CheckScanMode,    CheckScanMethod,     CheckResolutions,       CheckPixelBoundary,
    CheckLineCount,   CheckEjectDirection, CheckLineSizeAndFilter,
};

}  // namespace

const char* FindScanParameterError(CScanner& model, const SCANPARAMETER_UNION& request)
{
    InquiryView inquiry(model.InquiryBytes(), model.GetInquiryLength());
    const bool hasEat = inquiry.Bit(kEatFlagByte, kEatFlagBit);
    uint16_t slave = 0;
    // The EAT bytes are read only when the inquiry flag announces them. Otherwise the value stays
    // 0, which CheckResolutions takes as no slave limit.
    if (hasEat)
        slave = GetBe16(model.EatBytes() + 2);
    const KsCheckContext context{request, model, inquiry, hasEat, slave};
    for (SingleCheck check : kChecks) {
        if (const char* message = check(context))
            return message;
    }
    return nullptr;
}

int CheckScanParameter(CScannerManagerScannerItem* item)
{
    // A missing item or model counts as a refusal, but without a log line.
    if (item == nullptr || item->pScanner == nullptr)
        return 0;
    SCANPARAMETER_UNION request;
    item->pScanner->GetAPScanParameter(&request);
    const char* message = FindScanParameterError(*item->pScanner, request);
    if (message == nullptr)
        return 1;
    DbgPrintf(1, "Check Scan Parameter error = %s", message);
    return 0;
}
