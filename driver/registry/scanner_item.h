// The per-device record: where the interface calls, the model object, the
// transport object and the job engine meet. The whole record starts
// zero-filled; `InternalInitializeItem` sets the defaults and creates the
// record's synchronisation objects. Flags are 32-bit words holding 0 or 1
// unless a byte is named.
#ifndef KS_SCANNER_ITEM_H
#define KS_SCANNER_ITEM_H

#include <cstdint>

#include "ksapi_records.h"
#include "os/ks_condition.h"
#include "os/ks_mutex.h"
#include "os/ks_thread.h"
#include "records/scan_parameter_union.h"
#include "status/last_status.h"
#include "transport/ks_device_information.h"

class IoObject;
class CScanner;
class CImprinter;
class CExtPipe;
class CImageProcess;
struct _JFIF;

constexpr uint32_t KS_GAMMA_HEADS = 2;
constexpr uint32_t KS_GAMMA_CHANNELS = 4;
constexpr uint32_t KS_JPEG_QUANT_SIZE = 64;
constexpr uint32_t KS_JPEG_HUFFMAN_VALUES = 256;
constexpr uint32_t KS_BACKGROUND_MARKERS = 4;
constexpr uint32_t KS_PIPE_DESTROY_LIST = 8;
constexpr uint32_t KS_PAGE_MODE_FLAGS = 4;
constexpr uint32_t KS_RAW_CONTROL_SIZE = 36;
constexpr uint32_t KS_STORED_CONTROL_SIZE = 20;
constexpr uint32_t KS_HOST_IMAGE_INFO_SIZE = 36;
constexpr uint32_t KS_DUMP_NAME_SIZE = 256;
constexpr uint32_t KS_MICR_RECORD_SIZE = 24;
constexpr uint32_t KS_MICR_DATA_SIZE = 80;

// A Huffman table as the general read hands it out: 16 code-length counts
// and a value area padded with zeros.
struct KsHuffmanTable {
    uint8_t byCounts[16];
    uint8_t byValues[KS_JPEG_HUFFMAN_VALUES];
};

// What the per-page reader reported about the last finished page.
struct KsLastPageInformation {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwImageSize;
    uint32_t dwBytesPerLine;
    uint32_t dwDeviceModeBit;
    uint16_t wJPEGDRI;
};

// A page the device split with end-of-file reports, carried into the
// following pages.
struct KsEndOfFileCarryOver {
    uint32_t dwActive;
    uint32_t dwLinesDelivered;  // lines of the physical page already delivered
    uint32_t dwLastPieceLines;
};

// One pipeline thread: its handle and thread id.
struct KsPipelineThread {
    KsThreadHandle hThread;
    uint32_t dwThreadId;
};

// The pipeline threads of a job, in the order the job end joins them.
enum KsPipelineThreadSlot {
    KS_THREAD_DEVICE_IO,
    KS_THREAD_DEMULTIPLEX,
    KS_THREAD_IRUV_SPLIT,
    KS_THREAD_JPEG_DECODE,
    KS_THREAD_JPEG_ENCODE,
    KS_THREAD_IMAGE_PROCESS,
    KS_PIPELINE_THREADS
};

// The pipes a thread plan can use.
enum KsPipeSlot {
    KS_PIPE_DEVICE_FRONT,
    KS_PIPE_DEVICE_REAR,
    KS_PIPE_JPEG_DECODE_FRONT,
    KS_PIPE_JPEG_DECODE_REAR,
    KS_PIPE_JPEG_ENCODE_FRONT,
    KS_PIPE_JPEG_ENCODE_REAR,
    KS_PIPE_DEMULTIPLEX_FRONT,
    KS_PIPE_DEMULTIPLEX_REAR,
    KS_PIPE_SPLITTER_OUT,
    KS_PIPE_INFRARED_HOLD,
    KS_PIPE_ULTRAVIOLET_HOLD,
    KS_PIPE_IMAGE_IN_FRONT,
    KS_PIPE_IMAGE_IN_REAR,
    KS_PIPE_IMAGE_OUT_FRONT,
    KS_PIPE_IMAGE_OUT_REAR,
    KS_PIPE_READ_FRONT,
    KS_PIPE_READ_REAR,
    KS_PIPE_SLOTS
};

// The image-process chains of a job.
enum KsChainSlot {
    KS_CHAIN_FRONT,
    KS_CHAIN_REAR,
    KS_CHAIN_IRUV,
    KS_CHAINS
};

// How the job start set up the job (the job engine's flags).
struct KsJobSetup {
    uint32_t dwDeviceJpeg;
    uint32_t dwContinuous;
    uint32_t dwMultiFeedAsMessage;
    uint32_t dwSkewAsMessage;
    uint32_t dwLengthUnknown;
    uint32_t dwIRUV;
    uint32_t dwDecodeOnly;
    uint32_t dwJpegWithChain;
    uint32_t dwJpegWithoutChain;
    uint32_t dwQ9EOPStyle;
    uint32_t dwDuplexTransferMode;
    uint32_t dwDuplex;
    uint32_t dwDemultiplex;
    uint32_t dwEndOfFileMode;
    uint32_t dwKH30Mode;
    uint32_t dwContinuousDuplex;
    uint32_t dwRearOnlyByDuplex;
    uint32_t dwDemultiplexBlock;  // bytes
    uint32_t dwThreadPlan;
};

// Sizes, buffers and pipes the thread plan chose.
struct KsJobResources {
    uint32_t dwPipeMemoryUsageDivider;
    uint64_t qwPipeDiskModeHardLimit;
    uint32_t dwBatchScanPageRange[2];
    uint64_t qwBatchScanDisableThreshold;
    uint32_t dwTransferSize;
    uint32_t dwJpegStripSize;
    uint64_t qwPageBytes;
    uint32_t dwTransferUnit;
    uint32_t dwChunkSize;
    uint8_t* pTransferBlock;   // front device buffer, rear device buffer, image buffer
    uint8_t* pIRUVBlock;
    uint8_t* pJpegDecodeBuffer;
    uint8_t* pJpegEncodeBuffer;
    uint8_t* pApplicationBuffer;
    uint32_t dwApplicationBlockSize;
    uint8_t byBlockSizeAdjusted;
    CExtPipe* pPipe[KS_PIPE_SLOTS];
    CExtPipe* pDestroyList[KS_PIPE_DESTROY_LIST];
    KsPipelineThread Thread[KS_PIPELINE_THREADS];
    CImageProcess* pChain[KS_CHAINS];
};

// The state the page end and job end keep between the sides of a sheet.
struct KsPageEndState {
    uint32_t dwRearPage;
    uint8_t byRearPaperStatus;
    uint32_t dwForwarded;
    uint32_t dwForwardAsMessage;
    int32_t lForwardedCode;
    uint32_t dwReport;
    uint32_t dwApplicationEndPage;
    uint32_t dwEndOfFilePageCount;
    uint32_t dwEndOfFileFlow;
    uint32_t dwPageEndError;
    // Set by the device reader as it closes a page cycle: 1 when every
    // read of the cycle had come whole and only the release of the unit
    // failed (the device vanished after the sheet). Read by the page end
    // once the cycle's release-unit packet has come.
    uint32_t dwFailedAfterSides;
    uint8_t byMicrRecord[KS_MICR_RECORD_SIZE];
    uint8_t byMicrData[KS_MICR_DATA_SIZE];
};

// Background reference lines kept between jobs.
struct KsBackgroundState {
    uint8_t* pBuffer;        // front part, then the rear part when kept
    uint8_t* pRear;          // pBuffer + side size, or null
    uint32_t dwSideSize;
    uint32_t dwStoredPixels;
    int32_t lMarker[KS_BACKGROUND_MARKERS];  // XRes, ScanMode, ScanMethod, byBackgroundLines
    uint32_t dwFailed;
    mutex_Info mtxBackground;
    cond_Info condBackground;
    uint8_t byReady;
    uint8_t byWaiting;
};

// The per-page reader thread and what it hands to the application.
struct KsPageReaderState {
    KsThreadHandle hReadThread;
    uint8_t byStopRequest;
    ImageBackFunc pImageCallback;
    uint32_t dwCallbackAppID;
    uint32_t* pCallbackHandle;
    uint8_t byFillWithZeros;  // 0: a short page is filled with the padding colour
    KsLastPageInformation LastPage;
    KsEndOfFileCarryOver CarryOver;
    STATUSLIST_VER200 StatusList;
    _JFIF* pJfif;
    char szDumpFront[KS_DUMP_NAME_SIZE];
    char szDumpRear[KS_DUMP_NAME_SIZE];
};

struct CScannerManagerScannerItem {
    // 1. Objects of the device.
    IoObject* pIoObject;
    CScanner* pScanner;
    CScannerManagerScannerItem* pNext;

    // 2. The device as its transport's enumeration described it.
    KsDrvDeviceInformation DeviceInformation;

    // 3. Set by the first successful open, never cleared.
    uint8_t byOpened;
    // Set once the first job of this process released what an earlier
    // process (one that died in a job) may have left reserved.
    uint8_t byLeftJobReleased;

    // 4. Gamma store: two heads of four channel tables, head 1 first.
    uint8_t* pGammaTable;
    uint16_t wGammaBytesPerHead;
    uint32_t dwGammaChanged;

    // 5. Padding colours: front red, green, blue, then rear.
    uint8_t byPaddingColor[6];

    // 6. Grey weights of red, green and blue.
    double dGreyWeight[3];

    // 7. JPEG tables (quantisation in natural order).
    uint8_t byLuminanceQuant[KS_JPEG_QUANT_SIZE];
    uint8_t byChrominanceQuant[KS_JPEG_QUANT_SIZE];
    KsHuffmanTable LuminanceAC;
    KsHuffmanTable LuminanceDC;
    KsHuffmanTable ChrominanceAC;
    KsHuffmanTable ChrominanceDC;

    // 8. Job and page state.
    uint8_t byDeviceImageProcess;
    uint32_t dwPageCounter;  // nonzero: the job has started a page
    uint32_t dwJobActive;
    uint32_t dwJobStarted;
    uint8_t byPaperStatus;       // bit 0: paper present (the job's ADF status)
    uint8_t byLastPaperStatus;   // last reported to the caller
    uint8_t byNoPaperLatch;
    int32_t lPendingMessage;
    uint32_t dwCancel;
    crit_Info csCancel;
    SCANPARAMETER_UNION LastSentScanParameter;
    SCANPARAMETER_UNION DeviceRequestCopy;  // the device request after the window was sent
    KsJobSetup Job;
    KsPageEndState PageEnd;
    uint8_t byHostImageMode;
    uint8_t byNoCallback;
    uint8_t byHostImageInfo[KS_HOST_IMAGE_INFO_SIZE];
    uint32_t dwHostImageLength;
    uint8_t* pHostImage;

    // 9. Background reference lines.
    KsBackgroundState Background;

    // 10. Pipes, stage chains, pipeline threads and the page-mode handshake.
    KsJobResources Resources;
    mutex_Info mtxPageMode;
    cond_Info condPageMode;
    uint8_t byPageModeFlag[KS_PAGE_MODE_FLAGS];  // started, I/O waiting, I/O woken, I/O ended

    // 11. The per-page reader.
    KsPageReaderState Reader;

    // 12. Raw-data control.
    uint8_t byRawDataControl[KS_RAW_CONTROL_SIZE];
    uint8_t byStoredControl[KS_STORED_CONTROL_SIZE];
    uint8_t byLastControlResult[KS_RAW_CONTROL_SIZE];

    // 13. Imprinter accessory.
    CImprinter* pImprinter;

    // 14. Last error and last message, kept for the caller.
    KsLastStatus LastStatus;
};

// Zero-fills the record and sets its defaults; false when a lock object
// could not be created (the record is then cleaned up again).
bool InternalInitializeItem(CScannerManagerScannerItem* item);
// Destroys the record's lock objects and releases its buffers.
void InternalDeleteItem(CScannerManagerScannerItem* item);

#endif
