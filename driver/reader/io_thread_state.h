// The device reader's state for one job and the pieces of its work.
#ifndef KS_READER_IO_THREAD_STATE_H
#define KS_READER_IO_THREAD_STATE_H

#include <cstdint>

#include "pipe/pipe_packet.h"
#include "records/scan_parameter_union.h"

class CExtPipe;
class CScanner;
class IoObject;
struct CScannerManagerScannerItem;

// The stage in progress when a step fails.
enum IOThreadStage { IO_STAGE_PREPARE = 0, IO_STAGE_PAGE_SETUP = 1, IO_STAGE_READING = 2, IO_STAGE_AFTER_READ = 3 };

// A write into a pipe that the job end has aborted: nothing more can be
// delivered, the thread only cleans up the device.
struct IoPipeGone {};

enum KsReadForm {
    KS_FORM_SIMPLEX,          // front only (or rear only)
    KS_FORM_LOCKSTEP,         // duplex mode 0: front and rear in one read
    KS_FORM_SIMPLEX_TRANSFER, // duplex modes 4, 5: each side its own page
    KS_FORM_END_OF_FILE,      // duplex mode 6: sides one after the other
};

struct IoCycle {
    uint32_t chunk;
    uint32_t actual;
    int64_t remaining;
    uint64_t pageBytes;
    bool endOfPage, endOfScan, endOfFilePending, blank;
    bool multiFeed, skew, cancel, ioError, hwCancel, error;
    bool endPacketWritten;
    bool pageDone;
    int32_t errorCode;
};

struct IoThreadState {
    CScannerManagerScannerItem* item;
    IoObject* io;
    CScanner* model;
    SCANPARAMETER_UNION d;
    SCANPARAMETER_UNION a;
    uint32_t bytesPerLine;
    uint32_t format;
    bool feeder;
    bool rearOnly;
    KsReadForm form;
    uint32_t duplexMode;
    bool mayChangeSize;
    bool pageMode;
    bool readBack;
    uint32_t page;
    uint32_t sheetLimit;
    CExtPipe* front;
    CExtPipe* rear;
    uint8_t* frontBuffer;
    uint8_t* rearBuffer;
    // The job's JPEG tables as this thread sent or read them; the page
    // reader overwrites the record's copy from the page information.
    uint8_t luminance[64];
    uint8_t chrominance[64];
    uint8_t adfStatus;  // the feeder as this thread last saw it; bit 0 paper present
    uint32_t phase;  // end-of-file mode: even = front side
    uint64_t lastFrontPageBytes;
    uint32_t q9Offset, q9Length;
    bool mediaCheckFailed;
    int32_t mediaCheckCode;
    IoCycle c;
};

void InitializeIoState(IoThreadState& s, CScannerManagerScannerItem* item);
void PrepareJob(IoThreadState& s);
// False when a cancel seen in the wait ended the job (its packet is written).
bool PageModeHandshake(IoThreadState& s);
void SetUpPage(IoThreadState& s);
void ReadPageData(IoThreadState& s);
// True when the job ends with this cycle.
bool ClosePageCycle(IoThreadState& s);
void HandleIoException(IoThreadState& s, int stage);

// Packets.
void WritePacket(IoThreadState& s, CExtPipe* pipe, const PipePacketHeader& h, const uint8_t* payload);
PipePacketHeader DataHeader(IoThreadState& s, uint32_t size, uint32_t effective, bool last);
void WriteDataPacket(IoThreadState& s, CExtPipe* pipe, const uint8_t* front, const uint8_t* rear, uint32_t size,
                     uint32_t effective, bool last);
void WritePageInformation(IoThreadState& s, CExtPipe* pipe);
void WriteEndPacket(IoThreadState& s, CExtPipe* pipe, uint32_t type, int32_t message);
// Front, and rear too in end-of-file mode.
void WriteClosing(IoThreadState& s, const PipePacketHeader& h, bool countPage);
bool SidesHaveOwnStreams(const IoThreadState& s);
void ThrowStage(int stage);

#endif
