// The device ability record with its five texts: vendor, model and firmware
// texts at inquiry offsets the device gives, and the port texts of the
// transport. Texts are blocks of the record registry.
#include "interface/device_ability_builder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kAbilitySize = 242;
constexpr int kTextCount = 5;

struct TextPlan {
    const char* source;
    size_t length;
    const char* what;
};

// The five texts in record order.
void PlanTexts(CScannerManagerScannerItem* item, TextPlan (&plan)[kTextCount])
{
    CScanner* model = item->pScanner;
    const InquiryView view(model->InquiryBytes(), model->GetInquiryLength());
    const uint32_t offsets[3] = {view.Word(8), view.Word(10), view.Word(12)};
    const char* names[3] = {"pVendorName", "pModelName", "pFWVersion"};
    for (int i = 0; i < 3; ++i)
        plan[i] = TextPlan{view.TextAt(offsets[i]), view.TextLength(offsets[i]), names[i]};

    const IoObject* io = item->pIoObject;
    const char* type = io->GetPortType();
    const char* address = io->GetPortAddress();
    if (model->GetFeature(KS_FEATURE_USB_PORT_TEXTS) && strncasecmp(type, "USB", 3) == 0) {
        type = "USB";
        address = "USB";
    }
    plan[3] = TextPlan{type, std::strlen(type), "pPortType"};
    plan[4] = TextPlan{address, std::strlen(address), "pPortAddress"};
}

// The record is packed, so its text pointers are reached by copying.
const size_t kTextOffsets[kTextCount] = {
    offsetof(DEVICEABILITY_VER200, pVendorName), offsetof(DEVICEABILITY_VER200, pModelName),
    offsetof(DEVICEABILITY_VER200, pFWVersion),  offsetof(DEVICEABILITY_VER200, pPortType),
    offsetof(DEVICEABILITY_VER200, pPortAddress),
};

char* GetText(const DEVICEABILITY_VER200* a, int index)
{
    char* text = nullptr;
    std::memcpy(&text, reinterpret_cast<const uint8_t*>(a) + kTextOffsets[index], sizeof(text));
    return text;
}

void SetText(DEVICEABILITY_VER200* a, int index, char* text)
{
    std::memcpy(reinterpret_cast<uint8_t*>(a) + kTextOffsets[index], &text, sizeof(text));
}

// Writes one text into its block; a block of a given record that is too
// small, or is not the registry's, is replaced by a new one.
bool PlaceText(CLLDMemoryManager* registry, char** slot, const TextPlan& plan, char** taken)
{
    char* block = *slot;
    if (block == nullptr || registry->BlockSize(block) < plan.length + 1) {
        block = static_cast<char*>(registry->NewMem(static_cast<uint32_t>(plan.length + 1)));
        if (block == nullptr) {
            DbgPrintf(1, "memory allocation failed : %s", plan.what);
            return false;
        }
        *taken = block;
    }
    std::memcpy(block, plan.source, plan.length);
    block[plan.length] = '\0';
    return true;
}

}  // namespace

long Inquiry2ToScannerDeviceAbility200(CScannerManagerScannerItem* item, void** record, CLLDMemoryManager* registry)
{
    if (record == nullptr || registry == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    DEVICEABILITY_VER200* given = static_cast<DEVICEABILITY_VER200*>(*record);
    if (given != nullptr && registry->BlockSize(given) < sizeof(DEVICEABILITY_VER200))
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);

    DEVICEABILITY_VER200* a = given;
    if (a == nullptr) {
        a = static_cast<DEVICEABILITY_VER200*>(registry->NewMem(sizeof(DEVICEABILITY_VER200)));
        if (a == nullptr) {
            DbgPrintf(1, "memory allocation failed : %s", "DEVICEABILITY_VER200");
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        }
        std::memset(a, 0, sizeof(*a));
    }

    // Keep the given record's text blocks, rebuild everything else.
    char* kept[kTextCount] = {};
    for (int i = 0; i < kTextCount; ++i)
        kept[i] = given != nullptr ? GetText(given, i) : nullptr;

    TextPlan plan[kTextCount];
    PlanTexts(item, plan);
    char* taken[kTextCount] = {};
    char* placed[kTextCount] = {};
    for (int i = 0; i < kTextCount; ++i) {
        placed[i] = kept[i];
        if (!PlaceText(registry, &placed[i], plan[i], &taken[i])) {
            for (char* t : taken)
                registry->DeleteMem(t);
            if (given == nullptr)
                registry->DeleteMem(a);
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        }
        if (taken[i] != nullptr)
            placed[i] = taken[i];
    }

    // The old blocks that were replaced go back now that nothing can fail.
    for (int i = 0; i < kTextCount; ++i) {
        if (taken[i] != nullptr && kept[i] != nullptr)
            registry->DeleteMem(kept[i]);
    }
    std::memset(a, 0, sizeof(*a));
    a->Version = KS_RECORD_VERSION_200;
    a->Size = kAbilitySize;
    for (int i = 0; i < kTextCount; ++i)
        SetText(a, i, placed[i]);
    FillDeviceAbilityNumbers(item, a);
    *record = a;
    return 0;
}

void DeleteDeviceAbilityDataBuffer(DEVICEABILITY_VER200* ability)
{
    // Only for a record built with the ordinary allocator; records handed to
    // the caller belong to the record registry.
    if (ability == nullptr)
        return;
    std::free(ability->pVendorName);
    std::free(ability->pModelName);
    std::free(ability->pFWVersion);
    std::free(ability->pPortType);
    std::free(ability->pPortAddress);
    std::free(ability);
}
