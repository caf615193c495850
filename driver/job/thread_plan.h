// The thread plan of a job: which pipeline threads it needs (an 8-bit
// mask) and, per plan, which pipes it creates, which slots share a pipe,
// the order in which the job end deletes them and the buffers it needs.
#ifndef KS_JOB_THREAD_PLAN_H
#define KS_JOB_THREAD_PLAN_H

#include <cstdint>

#include "registry/scanner_item.h"

enum KsThreadPlanBit : uint32_t {
    KS_PLAN_FRONT_CHAIN = 0x01,
    KS_PLAN_DEMULTIPLEX = 0x02,
    KS_PLAN_DUPLEX = 0x04,
    KS_PLAN_CONTINUOUS_DUPLEX = 0x08,
    KS_PLAN_IRUV = 0x10,
    KS_PLAN_JPEG_WITH_CHAIN = 0x20,
    KS_PLAN_JPEG_WITHOUT_CHAIN = 0x40,
    KS_PLAN_DECODE_ONLY = 0x80,
};

// The sizes a pipe of a plan is made with.
enum KsPipeSizeKind : uint8_t {
    KS_SIZE_DEVICE,       // (Dmin, Dmax)
    KS_SIZE_STAGE,        // (Smin, Smax)
    KS_SIZE_REAR_READ,    // (R, R)
    KS_SIZE_STAGE_DEVICE, // (Smin, Dmax)
};

enum KsPlanBuffer : uint8_t {
    KS_BUFFER_IRUV = 0x01,
    KS_BUFFER_JPEG_DECODE = 0x02,
    KS_BUFFER_JPEG_ENCODE = 0x04,
};

struct KsPlanPipe {
    KsPipeSlot slot;
    KsPipeSizeKind size;
};

struct KsPlanShare {
    KsPipeSlot slot;   // this slot holds
    KsPipeSlot source; // the pipe of this slot
};

constexpr int KS_PLAN_MAX_PIPES = 8;
constexpr int KS_PLAN_MAX_SHARES = 6;

struct KsPlanLayout {
    uint32_t plan;
    int pipeCount;
    KsPlanPipe pipes[KS_PLAN_MAX_PIPES];  // created in this order
    int shareCount;
    KsPlanShare shares[KS_PLAN_MAX_SHARES];
    KsPipeSlot destroy[KS_PLAN_MAX_PIPES];  // first pipeCount entries
    uint8_t buffers;
};

// The mask of the job's flags.
uint32_t ComputeThreadPlan(const KsJobSetup& job, bool frontChain);
// The layout of a plan; null for a plan number the table does not list.
const KsPlanLayout* FindPlanLayout(uint32_t plan);
// The creation log line of the pipe of that slot.
const char* PipeCreationLogLine(KsPipeSlot slot);
// Whether the job engine runs every thread of the plan: true for every plan
// with a pipe layout; any other plan is refused.
bool PlanThreadsAvailable(uint32_t plan);

#endif
