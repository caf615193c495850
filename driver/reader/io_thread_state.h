// The device reader's state for one job and the pieces of its work.
#ifndef KS_READER_IO_THREAD_STATE_H
#define KS_READER_IO_THREAD_STATE_H

#include <cstdint>

#include "pipe/pipe_packet.h"
#include "records/scan_parameter_union.h"

struct KsSenseInformation;

class CExtPipe;
class DirectChunk;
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
    KS_FORM_KH30,             // duplex mode 7: sides interleaved chunk by chunk
};

enum KsSide { KS_SIDE_FRONT = 0, KS_SIDE_REAR = 1 };

struct IoCycle {
    uint32_t chunk;
    uint32_t actual;
    int64_t remaining;
    uint64_t pageBytes;
    bool endOfPage, endOfScan, endOfFilePending, blank;
    bool multiFeed, skew, cancel, ioError, hwCancel, error;
    bool endPacketWritten;
    bool pageDone;
    // KH30 mode: the side the next chunk belongs to, and the sides whose
    // end of page was seen. Every form: the sides given an end packet.
    int side;
    bool sideEnded[2];
    bool sideEndWritten[2];
    int32_t errorCode;
    // While the front page of a lockstep sheet is closed after the rear
    // read failed: the rear side's code, and the sense of the front's end.
    int32_t rearFailure;
    const KsSenseInformation* pageEndSense;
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
    bool readBackWithoutCallback;  // the job ends after the reservation, not failed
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
    // Level-3 raw dump files of the page, front and rear, in the log folder.
    char rawName[2][256];
    uint32_t rawPiece;
    bool mediaCheckFailed;
    int32_t mediaCheckCode;
    IoCycle c;
};

void InitializeIoState(IoThreadState& s, CScannerManagerScannerItem* item);
// The job's cancel flag, read under its critical section.
bool JobCancelled(CScannerManagerScannerItem* item);
void PrepareJob(IoThreadState& s);
// False when a cancel seen in the wait ended the job (its packet is written).
bool PageModeHandshake(IoThreadState& s);
// False when the job was cancelled before the page's sheet was fed (while
// the page waited for room in the front pipe or was being set up): no
// sheet is fed for it, and the job ends.
bool SetUpPage(IoThreadState& s);
// Ends a cancelled job before its next page: the release-unit packet that
// finishes the job, and nothing else.
void EndJobBeforePage(IoThreadState& s);
void ReadPageData(IoThreadState& s);
// True when the job ends with this cycle.
bool ClosePageCycle(IoThreadState& s);
void HandleIoException(IoThreadState& s, int stage);
// Reads the 36-byte read-back information; `store` puts it into the
// record's last page information.
void ReadBackInformation(IoThreadState& s, bool store);

// Packets.
void WritePacket(IoThreadState& s, CExtPipe* pipe, const PipePacketHeader& h, const uint8_t* payload);
PipePacketHeader DataHeader(IoThreadState& s, uint32_t size, uint32_t effective, bool last);
void WriteDataPacket(IoThreadState& s, CExtPipe* pipe, const uint8_t* front, const uint8_t* rear, uint32_t size,
                     uint32_t effective, bool last);
// A whole chunk read into `chunk`'s spans; `rear` is where the rear bytes
// lie (lockstep form only, else null).
void PublishDataPacket(IoThreadState& s, CExtPipe* pipe, DirectChunk& chunk, const uint8_t* rear, uint32_t size,
                       bool last);
void WritePageInformation(IoThreadState& s, CExtPipe* pipe);
void WriteEndPacket(IoThreadState& s, CExtPipe* pipe, uint32_t type, int32_t message);
// Front, and rear too in the end-of-file and KH30 modes.
void WriteClosing(IoThreadState& s, const PipePacketHeader& h, bool countPage);
// The end-of-page packet of every side whose stream has none yet.
void WriteMissingPageEnds(IoThreadState& s);
bool SidesHaveOwnStreams(const IoThreadState& s);

// The side of the stream being read (io_sides.cpp).
int SideOfRead(const IoThreadState& s);
CExtPipe* SidePipe(const IoThreadState& s);
// After a read that ended no side: KH30 mode turns to the other side.
void AfterRead(IoThreadState& s);
// Marks the end of the side just read; true when the page is done.
bool EndSide(IoThreadState& s);
// KH30 mode: a front side read to its whole byte count has ended, whether
// or not the device reported its end (an end of data ends only a
// document); every further chunk of the sheet is the rear side's.
void FrontSideComplete(IoThreadState& s);
// End-of-file mode: the front side ends a second time in one sheet.
bool FrontSideEndsAgain(const IoThreadState& s);
// Whether the stop test may end the page at the remaining size or the
// application's end page: not while the rear side of a sheet is read alone.
bool StopMayEndPage(const IoThreadState& s);
// Whether the job counts each sheet once while delivering two sides.
bool DuplexPageForm(const IoThreadState& s);
bool LastPacketCarriesWholeChunk(const IoThreadState& s);

// Level-3 raw dumps of the device data (io_raw_dump.cpp).
void StartRawDumps(IoThreadState& s);
void AppendRawDump(const IoThreadState& s, int side, const uint8_t* data, uint32_t length);
void RenameRawDumpAtEndOfFile(IoThreadState& s, int side);
void ThrowStage(int stage);

#endif
