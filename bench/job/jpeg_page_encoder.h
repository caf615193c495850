// Raw colour pages encoded to JPEG by the driver's JPEG library as they are
// delivered, the way a frontend saving JPEG files would: the page's bytes
// are gathered into one buffer that is kept from page to page, and the
// whole page goes to the library's encoder when it ends.
#ifndef KS_BENCH_JOB_JPEG_PAGE_ENCODER_H
#define KS_BENCH_JOB_JPEG_PAGE_ENCODER_H

#include <vector>

#include "page_consumer.h"

class JpegPageEncoder : public PageConsumer {
public:
    JpegPageEncoder(uint32_t pixels, uint32_t lines, uint32_t resolution);

    void Bytes(const uint8_t* data, uint32_t size) override;
    std::string PageDone() override;

    uint64_t JpegBytes() const { return m_jpegBytes; }

private:
    uint32_t m_pixels;
    uint32_t m_lines;
    uint32_t m_resolution;
    std::vector<uint8_t> m_page;
    size_t m_filled = 0;
    uint64_t m_jpegBytes = 0;
};

#endif
