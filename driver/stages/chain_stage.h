// One side of the image-processing stage: its chain, its input and output
// pipes, and the running output total of the current page. Shared by the
// simplex, one-side-at-a-time and infrared/ultraviolet variants.
#ifndef KS_STAGES_CHAIN_STAGE_H
#define KS_STAGES_CHAIN_STAGE_H

#include <cstdint>

#include "pipe/pipe_packet.h"
#include "stages/stage_context.h"

class CImageProcess;
class CExtPipe;

struct ChainSide {
    CImageProcess* chain;
    CExtPipe* in;
    CExtPipe* out;
    uint64_t total = 0;
};

class ChainStage {
public:
    explicit ChainStage(StageContext& ctx) : m_ctx(ctx) {}

    // One image data packet through the side's chain (or unchanged when the
    // side has none). A chain failure writes an error marker and sets the
    // error flag; afterwards image data are discarded.
    bool Data(ChainSide& side, PipePacketHeader h, const char* dumpPrefix);
    // The page information with the processed page's figures.
    bool PageInfo(ChainSide& side, const PipePacketHeader& h, uint32_t code, bool iruv);
    // Starts a page: resets the chain and the page's dump files.
    void StartPage(ChainSide& side, const char* dumpPrefix);
    // One packet of a side's stream: image data through the chain (a page
    // starts with its first), the page information with the processed
    // figures, anything else forwarded as it is. `inPage` follows the
    // page's image data. False when the stage has to end.
    bool Pass(ChainSide& side, const PipePacketHeader& h, bool* inPage);

    // At log level 3: deletes (start) or appends to each stage's dump file;
    // a side without a chain has one file for the data it passes on, named
    // by `dumpPrefix` and the page (none for a null prefix).
    void DumpStages(const ChainSide& side, const char* dumpPrefix, bool start);
    void DumpPassThrough(const char* dumpPrefix, const uint8_t* data, uint32_t length, bool start);

    bool error = false;
    int page = 1;

private:

    StageContext& m_ctx;
};

#endif
