// The data of one fed sheet (or flatbed scan) as the device hands it out
// over image READs, in the duplex transfer mode of the job:
//   simplex / rear only: one stream;
//   0: lockstep, each chunk a front READ then a rear READ;
//   1, 2: de-multiplex blocks front, rear, front ...; 3: the same with the
//      last rear block starting a whole block after the last front block
//      (the skipped bytes travel in the read but are not counted); a file
//      end of the front side ends a document of both sides, and each
//      document is laid out in blocks of its own; so is a head that a
//      single read carries (mode 2 begins a sheet in the read that ended
//      the previous one): the host splits every read into equal halves,
//      block pair by block pair from the read's start;
//   4, 5, 6: the front side to its end, then the rear side;
//   7: chunks alternate front, rear, ...; once a side ended only the other.
#ifndef KS_SIM_SHEET_TRANSFER_H
#define KS_SIM_SHEET_TRANSFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu::zod {

struct SideStream {
    std::vector<uint8_t> bytes;
    uint32_t width = 0, height = 0, bytesPerLine = 0, modeBit = 0;
    size_t pos = 0;
    bool ended = false;
    // The side's last bytes went out with an end of data; its end of page
    // is still owed (the next read of the side, with nothing in it).
    bool dataEnded = false;
    size_t fileEndAt = 0;  // a file ends after this many bytes (0: none)
};

struct ReadSlice {
    const uint8_t* data = nullptr;
    size_t length = 0;  // bytes the read hands out
    size_t valid = 0;   // of them the page's bytes: the count a page end reports
    bool pageEnd = false;  // this read holds the last byte of a page side
    bool fileEnd = false;  // this read ends at a file end inside the side
    bool dataEnd = false;  // this read ends the side's data with an end of data
    int side = 0;          // 0 front, 1 rear
};

class SheetTransfer {
public:
    // duplexMode < 0: simplex (front only). headSideBytes: in modes 1-3,
    // the first so many bytes of each side are laid out in blocks of their
    // own, for a first read that holds just them.
    SheetTransfer(SideStream front, SideStream rear, int duplexMode, size_t demultiplexBytes,
                  size_t headSideBytes = 0);
    SheetTransfer(SideStream only);

    ReadSlice next(uint64_t length);
    bool done() const;
    bool sideEnded(int side) const { return sides_[side].ended; }
    // The front side's data (in modes 1-3 the de-multiplexed stream's) end
    // with an end of data. In mode 6 that ends the side. Elsewhere the host
    // reads on after an end of data, as after any document of a page,
    // unless it has its page's whole byte count: `hostReadsOn` says so, and
    // the side then still ends with an end of page.
    void endFrontWithDataEnd(bool hostReadsOn)
    {
        frontDataEnd_ = true;
        pageEndOwed_ = hostReadsOn && mode_ != 6;
    }
    bool duplex() const { return mode_ >= 0; }
    int mode() const { return mode_; }
    const SideStream& side(int s) const { return sides_[s]; }

private:
    ReadSlice take(int side, uint64_t length);
    void interleave(size_t block, size_t headSideBytes);
    void interleavePiece(size_t from, size_t to, size_t block);
    size_t skippedWithin(size_t from, size_t to) const;

    struct Gap {
        size_t at, length;
    };

    SideStream sides_[2];
    int mode_ = -1;
    bool nextIsRear_ = false;
    bool frontDataEnd_ = false;
    bool pageEndOwed_ = false;
    SideStream mixed_;        // modes 1-3: the de-multiplexed stream
    std::vector<Gap> gaps_;   // mode 3: the skipped bytes in mixed_
};

}  // namespace emu::zod

#endif
