/*
 * Turns page line numbers into lines of the queued pieces. A caller opens the piece that holds a
 * line and then reads it with lines; pageLines does both itself, walking the list from pFirst when
 * a request spans pieces. Both paths share one decoder and one line source, so opening another
 * piece gives up the one before.
 */
#include "piece_reader.h"

#include <algorithm>
#include <cstring>

#include "../runtime/jpg_result.h"

// A colour JPEG counts as 3 bytes per pixel even when the record names 4 channels.
long PieceReader::bytesPerPixel() const { return jpeg_ ? (rec_->nChannels == 1 ? 1 : 3) : rec_->nChannels; }
long PieceReader::channelSeq() const { return jpeg_ ? (rec_->nChannels == 1 ? 0 : 1) : rec_->nChannelSeq; }
long PieceReader::lineBytes() const {
    return jpeg_ ? bytesPerPixel() * rec_->nImageWidth : rec_->nImageWidthStep;
}

long PieceReader::open(const JPGIMAGE* piece, long first, long* status) {
    if (piece_ == piece) return 0;
    piece_ = piece;
    first_ = first;
    source_.reset();
    if (!piece->pMemory || piece->nLines < 1) {
        jpg::putStatus(status, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    if (!jpeg_) {
        source_.useRaw(piece->pMemory, piece->nLines, rec_->nImageWidthStep);
        return 0;
    }
    long msg = decoder_.open(piece->pMemory, static_cast<unsigned long>(piece->nImageSize), status);
    if (msg != 0) return msg;
    // A piece whose own header disagrees with the page cannot be placed.
    if (decoder_.width() != rec_->nImageWidth || decoder_.height() != piece->nLines ||
        decoder_.bytesPerPixel() != bytesPerPixel()) {
        jpg::putStatus(status, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    return source_.useJpeg(&decoder_, lineBytes(), mcu_, status);
}

const uint8_t* PieceReader::lines(long y, long n, long* msg, long* status) {
    return source_.lines(y - first_, n, msg, status);
}

const uint8_t* PieceReader::pageLines(long y, long n, long* msg, long* status) {
    const long L = lineBytes();
    gather_.resize(static_cast<size_t>(L * n));
    long done = 0, first = 0;
    for (const JPGIMAGE* p = rec_->pFirst; p && done < n; first += p->nLines, p = p->pNext) {
        const long at = y + done;
        if (at >= first + p->nLines) continue;
        if ((*msg = open(p, first, status)) != 0) return nullptr;
        const long k = std::min(n - done, first + p->nLines - at);
        const uint8_t* src = lines(at, k, msg, status);
        if (!src) return nullptr;
        for (long i = 0; i < k; ++i) std::memcpy(gather_.data() + (done + i) * L, src + i * L, L);
        done += k;
    }
    if (done < n) {
        *msg = jpg::kMsgBadValue;
        jpg::putStatus(status, jpg::kStWrongArgument);
        return nullptr;
    }
    return gather_.data();
}
