/*
 * Hands out page lines from one of two sources. Raw input is answered with a pointer into the
 * caller's data. JPEG input goes through a sliding window: buf_ holds the lines from first_ up to,
 * but not including, end_, and lines() drops, shifts and refills them. useRaw() or useJpeg() has
 * to come first, and with JPEG input a returned pointer holds only until the next lines() call.
 */
#include "line_source.h"

#include <algorithm>
#include <cstring>

#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_types.h"

namespace {
constexpr long kBand = 128;
}

LineSource::~LineSource() { FreeMemoryInternal(buf_); }

void LineSource::reset() {
    buf_ = static_cast<uint8_t*>(FreeMemoryInternal(buf_));
    raw_ = nullptr;
    dec_ = nullptr;
    height_ = stride_ = capLines_ = first_ = end_ = 0;
}

void LineSource::useRaw(const uint8_t* data, long height, long stride) {
    raw_ = data;
    height_ = height;
    stride_ = stride;
}

long LineSource::useJpeg(StripDecoder* decoder, long lineBytes, int mcuHeight, long* status) {
    reset();
    dec_ = decoder;
    height_ = decoder->height();
    stride_ = lineBytes;
    // Holds two bands and a remainder: an MCU height of 16 gives 290 lines, one of 8 gives 274,
    // which is raised to 288.
    capLines_ = (mcuHeight + 129) * 2;
    if (capLines_ < 2 * (kBand + 16)) capLines_ = 2 * (kBand + 16);
    uint64_t bytes = 0;
    if (!jpg::sizeProduct(static_cast<uint64_t>(capLines_), static_cast<uint64_t>(lineBytes), &bytes) ||
        !(buf_ = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, bytes, 0)))) {
        jpg::putStatus(status, jpg::kStNoMemory);
        return jpg::kMsgNoMemory;
    }
    first_ = end_ = 0;
    return 0;
}

// Decodes bands (128 lines, a multiple of 16) behind what is held until
// line upTo is in the buffer; lines before first_ are gone.
long LineSource::fill(long upTo, long* status) {
    while (end_ < upTo) {
        long band = kBand;
        if (end_ + band > height_) band = height_ - end_;
        if ((end_ - first_) + band > capLines_) return jpg::kMsgFailure;
        const long msg = dec_->read(buf_ + (end_ - first_) * stride_, band, stride_, status);
        if (msg != 0) return msg;
        end_ += band;
    }
    return 0;
}

const uint8_t* LineSource::lines(long y, long n, long* msg, long* status) {
    *msg = 0;
    if (y < 0 || n < 0 || y + n > height_) {
        *msg = jpg::kMsgBadValue;
        jpg::putStatus(status, jpg::kStWrongArgument);
        return nullptr;
    }
    if (raw_) return raw_ + y * stride_;
    if (y < first_) {
        *msg = jpg::kMsgDamaged;
        jpg::putStatus(status, jpg::kStWrongSequence);
        return nullptr;
    }
    if (y >= end_) {  // nothing held is wanted: whole bands above y are decoded and dropped
        first_ = end_;
        while (end_ + kBand <= y) {
            const long m = dec_->read(buf_, kBand, stride_, status);
            if (m != 0) {
                *msg = m;
                return nullptr;
            }
            end_ += kBand;
            first_ = end_;
        }
    }
    // Lines kept from the last band lead the next output part.
    if (y > first_ && y <= end_) {
        std::memmove(buf_, buf_ + (y - first_) * stride_, static_cast<size_t>((end_ - y) * stride_));
        first_ = y;
    }
    const long m = fill(y + n, status);
    if (m != 0) {
        *msg = m;
        return nullptr;
    }
    return buf_ + (y - first_) * stride_;
}
