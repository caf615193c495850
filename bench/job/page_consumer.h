// What the application does with a page's bytes as they arrive, beyond
// counting them: the image callback hands each block over, and the job
// loop calls `PageDone` once the page has ended, before the next one starts.
#ifndef KS_BENCH_JOB_PAGE_CONSUMER_H
#define KS_BENCH_JOB_PAGE_CONSUMER_H

#include <cstdint>
#include <string>

class PageConsumer {
public:
    virtual ~PageConsumer() = default;
    // On the driver's reader thread.
    virtual void Bytes(const uint8_t* data, uint32_t size) = 0;
    // On the job's thread; an empty text when the page was handled well.
    virtual std::string PageDone() = 0;
};

#endif
