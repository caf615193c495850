/*
 * Gathers a page's blocks into a buffer sized for one raw 24-bit page and encodes it when the page
 * ends. `Bytes` appends at `m_filled`, and `PageDone` resets that, encodes the buffer and adds the
 * JPEG's size to a running total.
 */
#include "jpeg_page_encoder.h"

#include <algorithm>
#include <cstring>

#include "ks_jpeg.h"

namespace {
// The encoder's quality byte: level 10 of 15 with 1x1 sampling.
constexpr uint8_t kQualityByte = 0x1A;
}  // namespace

JpegPageEncoder::JpegPageEncoder(uint32_t pixels, uint32_t lines, uint32_t resolution)
    : m_pixels(pixels), m_lines(lines), m_resolution(resolution), m_page(size_t(pixels) * 3 * lines)
{
}

void JpegPageEncoder::Bytes(const uint8_t* data, uint32_t size)
{
    // Limited to the room left, so a block cannot write past the buffer.
    const size_t take = std::min<size_t>(size, m_page.size() - m_filled);
    std::memcpy(m_page.data() + m_filled, data, take);
    m_filled += take;
}

std::string JpegPageEncoder::PageDone()
{
    const size_t filled = m_filled;
    // Reset before the checks, so that a page turned down here does not leave its bytes in front
    // of the next one.
    m_filled = 0;
    if (filled != m_page.size())
        return "page of " + std::to_string(filled) + " bytes, not " + std::to_string(m_page.size());
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = NI_MODE_RGB24;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.SamplePerPixel = 3;
    ni.InImage.Pixel = m_pixels;
    ni.InImage.Line = m_lines;
    ni.InImage.XRes = ni.InImage.YRes = m_resolution;
    ni.InImage.BytesPerLine = m_pixels * 3;
    ni.OutImage.Color.Compression = 2;
    ni.OutImage.Color.JPEGQuality = kQualityByte;
    void* jpeg = nullptr;
    unsigned long size = 0;
    long status = 0;
    const long msg = JpegEncoder(m_page.data(), &jpeg, &ni, &size, &status);
    // Only the size is wanted, so the image is freed before the result is checked and the error
    // path does not leak it.
    if (jpeg != nullptr)
        FreeMemory(jpeg);
    if (msg != 0 || size == 0)
        return "JpegEncoder " + std::to_string(msg) + ", status " + std::to_string(status);
    m_jpegBytes += size;
    return "";
}
