// The job engine's own state per device that the per-device record has no
// fields for: the read-pipe page reader's state and the application-side
// sizes of the running job. One entry per device record, made on first use.
#ifndef KS_JOB_JOB_ENGINE_STATE_H
#define KS_JOB_JOB_ENGINE_STATE_H

#include <cstdint>

#include "pipe/pipe_packet.h"
#include "registry/scanner_item.h"

class CExtPipe;
struct CScannerManagerScannerItem;

// The read-pipe page reader (the per-page reader thread's view of the final
// read pipes).
struct KsReadPipeState {
    CExtPipe* pMain;      // the pipe that headers are taken from
    CExtPipe* pLockstep;  // the rear pipe read in step with it, or null
    long long llPending;  // unread bytes of the current image packet
    uint8_t byLastADFStatus;
    uint8_t byPaddingMode;
    uint8_t byZeroMode;
    uint8_t byNotEnoughData;
    uint8_t byMessageFlag;
    int32_t lMessage;
    uint32_t dwPreviousType;
    uint32_t dwCurrentType;
    uint32_t dwStage;
    uint32_t dwFirstRead;
    // Multi-feed forwarded from the front page to the rear page.
    uint64_t qwFrontAccumulated;
    uint32_t dwForwardState;
    uint32_t dwForwardAsMessage;
    uint64_t qwForwardedCount;
    int32_t lForwardedCode;
    uint32_t dwRaiseCounter;
    // A release-unit packet met before the page's end packet, kept for the
    // page end.
    uint8_t byHeldReleaseUnit;
    uint8_t byHeldFromRear;  // taken from the rear read pipe (sides in streams of their own)
    PipePacketHeader HeldHeader;
    // Continuous duplex: the rear side of the sheet whose front page ended
    // is the next page (1 to begin, 2 being read); the feeder status that
    // the front's end packet brought counts once the rear page has ended.
    uint8_t byContinuousRearPage;
    uint8_t byContinuousPaperStatus;
    // The front side's page information, as its last page-information
    // packet with an image gave it: a rear page of bare bytes sized by the
    // front has none of its own, and the front page's end may have been
    // reported by an empty piece after an end of data.
    uint8_t byFrontSideInformation;
    KsLastPageInformation FrontSideInformation;
    // Device bytes of the current coded page, over all of its pieces.
    uint64_t qwPageDeviceBytes;
};

constexpr uint32_t KS_JOB_VALUE_BYTES = 200;

struct KsJobEngineState {
    KsReadPipeState Read;
    // Per-job values of the job engine; KSStartJob sets every byte to 0xFF.
    uint8_t byJobValues[KS_JOB_VALUE_BYTES];
    uint64_t qwApplicationPageBytes;  // A of the sizes
    uint64_t qwApplicationBufferSize; // bytes actually allocated for the application buffer
    uint32_t dwStartedStages;         // stage threads started besides the device reader
};

KsJobEngineState& JobStateOf(CScannerManagerScannerItem* item);

#endif
