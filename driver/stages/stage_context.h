// What a stage thread keeps of its job: the device record, copies of the
// application and device requests, its discard flag (the cancel copy) and
// its work buffer; plus registration with the driver log for the thread's
// lifetime.
#ifndef KS_STAGES_STAGE_CONTEXT_H
#define KS_STAGES_STAGE_CONTEXT_H

#include <cstdint>
#include <vector>

#include "records/scan_parameter_union.h"

struct CScannerManagerScannerItem;
class CExtPipe;

struct StageContext {
    explicit StageContext(CScannerManagerScannerItem* record);
    ~StageContext();
    StageContext(const StageContext&) = delete;
    StageContext& operator=(const StageContext&) = delete;

    // Copies the job's cancel flag under the record's cancel lock; called
    // at every release-unit packet.
    void CopyCancel();
    CExtPipe* Pipe(int slot) const;
    uint32_t TransferSize() const;
    const char* Serial() const;
    // Duplex mode 0: the device reader writes the sheet's packets into the
    // front device pipe only and the rear side as bare bytes beside them,
    // and the final reader takes the rear page the same way.
    bool LockstepDuplex() const;

    CScannerManagerScannerItem* item;
    SCANPARAMETER_UNION a{};  // application request
    SCANPARAMETER_UNION d{};  // device request
    bool discard = false;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> scratch;
    uint64_t threadId;
};

// The code written into dwImageScanMode of a page-information packet from
// the application's ScanMode (low 24 bits) and BitsPerPixel; `current` when
// the table leaves the field unchanged.
uint32_t ImageModeCode(uint32_t scanMode, uint8_t bitsPerPixel, uint32_t current);

// Moves the page counts at a page boundary.
void MovePageCount(CExtPipe* in, CExtPipe* out);

#endif
