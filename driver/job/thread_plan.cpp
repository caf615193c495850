/*
 * Maps a job's settings to a plan number and that number to a fixed pipe layout. ComputeThreadPlan
 * ORs one bit per setting, FindPlanLayout searches the table for exactly that number, and a number
 * without a row is refused by PlanThreadsAvailable. The tables are constant, so the lookups keep
 * no state and can hand out pointers into them.
 */
#include "job/thread_plan.h"

namespace {

// Short names that keep each table row readable as a list of slots.
constexpr KsPipeSlot FD = KS_PIPE_DEVICE_FRONT, RD = KS_PIPE_DEVICE_REAR;
constexpr KsPipeSlot FR = KS_PIPE_READ_FRONT, RR = KS_PIPE_READ_REAR;
constexpr KsPipeSlot JDF = KS_PIPE_JPEG_DECODE_FRONT, JDR = KS_PIPE_JPEG_DECODE_REAR;
constexpr KsPipeSlot JEF = KS_PIPE_JPEG_ENCODE_FRONT, JER = KS_PIPE_JPEG_ENCODE_REAR;
constexpr KsPipeSlot DMF = KS_PIPE_DEMULTIPLEX_FRONT, DMR = KS_PIPE_DEMULTIPLEX_REAR;
constexpr KsPipeSlot SPO = KS_PIPE_SPLITTER_OUT, IRH = KS_PIPE_INFRARED_HOLD, UVH = KS_PIPE_ULTRAVIOLET_HOLD;
constexpr KsPipeSlot IIF = KS_PIPE_IMAGE_IN_FRONT, IIR = KS_PIPE_IMAGE_IN_REAR;
// The image-process outputs are the JPEG encode inputs in the JPEG plans.
constexpr KsPipeSlot IOF = KS_PIPE_IMAGE_OUT_FRONT, IOR = KS_PIPE_IMAGE_OUT_REAR;
constexpr KsPipeSizeKind D = KS_SIZE_DEVICE, S = KS_SIZE_STAGE, R = KS_SIZE_REAR_READ, SD = KS_SIZE_STAGE_DEVICE;
constexpr uint8_t IRUV = KS_BUFFER_IRUV, JDEC = KS_BUFFER_JPEG_DECODE, JBOTH = KS_BUFFER_JPEG_DECODE | KS_BUFFER_JPEG_ENCODE;

// A row holds the plan, the pipes to create, the slots that share them, the deletion order and the
// buffers. Plan 7 (1 + 2 + 4: front chain, demultiplex, duplex) creates five pipes; IIF shares DMF
// and IOF shares FR, so one stage's output is the next one's input. The counts are written by hand
// and must match their lists, as unused entries are zero-filled. Every share source must be a
// created pipe, and the deletion list must name each created pipe once. Plan 33 encodes again and
// needs IOF as its own pipe; plan 161 only decodes, so IOF shares FR.
const KsPlanLayout kPlans[] = {
    {0, 1, {{FD, D}}, 1, {{FR, FD}}, {FD}, 0},
    {1, 2, {{FD, D}, {FR, S}}, 2, {{IIF, FD}, {IOF, FR}}, {FR, FD}, 0},
    {4, 2, {{FD, D}, {RD, R}}, 2, {{FR, FD}, {RR, RD}}, {RD, FD}, 0},
    {5, 4, {{FD, D}, {RD, D}, {FR, S}, {RR, R}}, 4, {{IIF, FD}, {IIR, RD}, {IOF, FR}, {IOR, RR}}, {RD, FD, RR, FR}, 0},
    {6, 3, {{FD, D}, {FR, S}, {RR, R}}, 2, {{DMF, FR}, {DMR, RR}}, {FD, RR, FR}, 0},
    {7, 5, {{FD, D}, {DMF, S}, {DMR, S}, {FR, S}, {RR, R}}, 4, {{IIF, DMF}, {IIR, DMR}, {IOF, FR}, {IOR, RR}},
     {FD, RR, FR, DMR, DMF}, 0},
    {12, 2, {{FD, D}, {RD, D}}, 2, {{FR, FD}, {RR, RD}}, {RD, FD}, 0},
    {13, 4, {{FD, D}, {RD, D}, {FR, S}, {RR, S}}, 4, {{IIF, FD}, {IIR, RD}, {IOF, FR}, {IOR, RR}}, {RD, FD, RR, FR}, 0},
    {14, 3, {{FD, D}, {FR, S}, {RR, S}}, 2, {{DMF, FR}, {DMR, RR}}, {FD, RR, FR}, 0},
    {15, 5, {{FD, D}, {DMF, S}, {DMR, S}, {FR, S}, {RR, SD}}, 4, {{IIF, DMF}, {IIR, DMR}, {IOF, FR}, {IOR, RR}},
     {FD, RR, FR, DMR, DMF}, 0},
    {16, 4, {{FD, D}, {IRH, D}, {UVH, D}, {FR, S}}, 1, {{SPO, FR}}, {FD, IRH, UVH, FR}, IRUV},
    {17, 5, {{FD, D}, {IRH, D}, {UVH, D}, {IIF, S}, {FR, S}}, 2, {{SPO, IIF}, {IOF, FR}}, {FD, IRH, UVH, FR, IIF}, IRUV},
    {33, 4, {{FD, D}, {JDF, S}, {IOF, S}, {FR, S}}, 2, {{IIF, JDF}, {JEF, FR}}, {FR, IOF, JDF, FD}, JBOTH},
    {37, 8, {{FD, D}, {RD, D}, {JDF, S}, {JDR, S}, {IOF, S}, {IOR, S}, {FR, S}, {RR, S}}, 4,
     {{IIF, JDF}, {IIR, JDR}, {JEF, FR}, {JER, RR}}, {RD, FD, JDR, JDF, IOR, IOF, RR, FR}, JBOTH},
    {64, 3, {{FD, D}, {JDF, S}, {FR, S}}, 1, {{JEF, FR}}, {FR, JDF, FD}, JBOTH},
    {68, 6, {{FD, D}, {RD, D}, {JDF, S}, {JDR, S}, {FR, S}, {RR, S}}, 2, {{JEF, FR}, {JER, RR}},
     {RD, FD, JDR, JDF, RR, FR}, JBOTH},
    {128, 2, {{FD, D}, {FR, S}}, 1, {{JDF, FR}}, {FD, FR}, JDEC},
    {192, 2, {{FD, D}, {FR, S}}, 1, {{JDF, FR}}, {FD, FR}, JDEC},
    {132, 4, {{FD, D}, {RD, D}, {FR, S}, {RR, S}}, 2, {{JDF, FR}, {JDR, RR}}, {RD, FD, RR, FR}, JDEC},
    {196, 4, {{FD, D}, {RD, D}, {FR, S}, {RR, S}}, 2, {{JDF, FR}, {JDR, RR}}, {RD, FD, RR, FR}, JDEC},
    {161, 3, {{FD, D}, {JDF, S}, {FR, S}}, 2, {{IIF, JDF}, {IOF, FR}}, {FR, JDF, FD}, JDEC},
    {165, 6, {{FD, D}, {RD, D}, {JDF, S}, {JDR, S}, {FR, S}, {RR, S}}, 4, {{IIF, JDF}, {IIR, JDR}, {IOF, FR}, {IOR, RR}},
     {RD, FD, JDR, JDF, RR, FR}, JDEC},
};

struct SlotLogLine {
    KsPipeSlot slot;
    const char* line;
};

// Each text takes two long long values, the smaller and larger size. Every slot that a row of
// kPlans creates has an entry here; a new created slot needs one too.
const SlotLogLine kLogLines[] = {
    {FD, "  Allocate Front IO pipe (size: %lld-%lld) "},
    {RD, "  Allocate Rear IO pipe (size: %lld-%lld) "},
    {FR, "  Allocate Front Read pipe (size: %lld-%lld) "},
    {RR, "  Allocate Rear Read pipe (size: %lld-%lld) "},
    {DMF, "  Allocate Front DeDuplex output pipe (size: %lld-%lld) "},
    {DMR, "  Allocate Rear DeDuplex output pipe (size: %lld-%lld) "},
    {IRH, "  Allocate DeIRUV output pipe IR (size: %lld-%lld) "},
    {UVH, "  Allocate DeIRUV output pipe UV (size: %lld-%lld) "},
    {IIF, "  Allocate Image process input pipe (size: %lld-%lld) "},
    {JDF, "  Allocate Front Jpeg decode output pipe (size: %lld-%lld) "},
    {JDR, "  Allocate Rear Jpeg decode output pipe (size: %lld-%lld) "},
    {IOF, "  Allocate Front Jpeg encode input pipe (size: %lld-%lld) "},
    {IOR, "  Allocate Rear Jpeg encode input pipe (size: %lld-%lld) "},
};

// Any non-zero flag gives exactly its own bit, so a flag value of 2 cannot spill into another
// setting's bit.
uint32_t Bit(uint32_t flag, uint32_t bit)
{
    return flag != 0 ? bit : 0;
}

}  // namespace

// Combinations are not checked here. Front chain, duplex and JPEG with chain give 1 + 4 + 32 = 37,
// which has a row; duplex with IRUV gives 4 + 16 = 20, which has none and is refused later.
uint32_t ComputeThreadPlan(const KsJobSetup& job, bool frontChain)
{
    return Bit(frontChain, KS_PLAN_FRONT_CHAIN) | Bit(job.dwDemultiplex, KS_PLAN_DEMULTIPLEX) |
           Bit(job.dwDuplex, KS_PLAN_DUPLEX) | Bit(job.dwContinuousDuplex, KS_PLAN_CONTINUOUS_DUPLEX) |
           Bit(job.dwIRUV, KS_PLAN_IRUV) | Bit(job.dwJpegWithChain, KS_PLAN_JPEG_WITH_CHAIN) |
           Bit(job.dwJpegWithoutChain, KS_PLAN_JPEG_WITHOUT_CHAIN) | Bit(job.dwDecodeOnly, KS_PLAN_DECODE_ONLY);
}

// The whole number must match; there is no fallback to a plan with fewer bits. The result points
// into the constant table and must not be freed.
const KsPlanLayout* FindPlanLayout(uint32_t plan)
{
    for (const KsPlanLayout& layout : kPlans)
        if (layout.plan == plan)
            return &layout;
    return nullptr;
}

const char* PipeCreationLogLine(KsPipeSlot slot)
{
    for (const SlotLogLine& l : kLogLines)
        if (l.slot == slot)
            return l.line;
    // Reached by slots that only share a pipe in the table, such as IIR or JEF.
    return "  Allocate pipe (size: %lld-%lld) ";
}

// Every plan of the table has its threads: the device reader, the per-page
// reader and the stage threads between them. A plan the table does not
// list has no pipes, so no thread may start for it.
bool PlanThreadsAvailable(uint32_t plan)
{
    return FindPlanLayout(plan) != nullptr;
}
