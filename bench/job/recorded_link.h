// A transport for benchmarks: the driver's IoObject in front of the
// emulated ZOD50's in-process link, keeping each exchange's block, sizes and
// sent bytes so the same command sequence can be replayed without the driver.
#ifndef KS_BENCH_JOB_RECORDED_LINK_H
#define KS_BENCH_JOB_RECORDED_LINK_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zod50/scanner_device.h"
#include "transport/io_objects.h"

struct RecordedExchange {
    std::array<uint8_t, 12> block;
    uint32_t inSize = 0;
    std::vector<uint8_t> out;  // data sent
};

namespace recorded_link {

// The device the table's list and create functions offer, and the record
// every exchange is appended to (cleared here). The list gives it as a USB
// device, or (relayed) as a USB device behind the network link, which is
// how the driver lists the scanners a frontend opens by their network name.
void Use(std::shared_ptr<emu::zod::ScannerDevice> device, std::vector<RecordedExchange>* record,
         bool relayed = false);
const IoObjectsRow* Table();

}  // namespace recorded_link

#endif
