// The read-pipe page reader: turns the packets of the final read pipes
// into plain page bytes for one caller buffer per call.
#ifndef KS_READER_READ_SCAN_H
#define KS_READER_READ_SCAN_H

#include <cstdint>

#include "pipe/pipe_packet.h"

struct CScannerManagerScannerItem;

struct READSCAN_PARAM {
    unsigned char* pBuffer;
    unsigned char* pBufferRear;
    uint32_t dwBufferSize;
    uint32_t dwEffectiveSize;
    int32_t blEOP;
    int32_t blEOF;
    int32_t blEOS;
    int64_t lStatusLong;
    int64_t lMessageLong;
};

// 1 normally; 0 when a status is held or was found, or a message was
// raised (the code is then in the record's last error or last message).
// The buffer's rest after the page's bytes is padded (page end) or zeroed;
// `fillRest` false leaves it as it is, for a caller that takes only the
// dwEffectiveSize bytes read.
unsigned ReadScanInternal(CScannerManagerScannerItem* item, READSCAN_PARAM* param, bool fillRest = true);
unsigned GetImageToBufferPageScan(CScannerManagerScannerItem* item);
unsigned GetImageToBufferContinuousScan(CScannerManagerScannerItem* item);
// Discards the unread rest of the current image packet.
void ReadScanWithdrawBuffer(CScannerManagerScannerItem* item);
void EOPPadding(CScannerManagerScannerItem* item, unsigned char* buffer, unsigned int length,
                const unsigned char* colour);

// A release-unit packet that the page reader met before the page's end
// packet (a job ended without a page) stays for the page end, which takes
// it before reading the pipe. True when one was held and is handed out;
// `fromRear`, when given, says whether it came from the rear read pipe.
bool TakeHeldReleaseUnit(CScannerManagerScannerItem* item, PipePacketHeader* header, bool* fromRear = nullptr);

#endif
