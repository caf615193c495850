// Continuous scanning in the device reader: the feeder runs on and the
// pages follow one another inside one page cycle, each ending with the
// device's end of page.
#ifndef KS_READER_IO_CONTINUOUS_H
#define KS_READER_IO_CONTINUOUS_H

#include <cstdint>

struct IoThreadState;

bool ContinuousScan(const IoThreadState& s);
// A page of a continuous scan ended with this read (its last data packet is
// written): the page's own end packets, the feeder check between pages and
// the rest of the chunk that opens the next page.
void EndContinuousPage(IoThreadState& s, uint32_t actual);
// The stop test's continuous part, after the cancel check: true when the
// feeder is empty; otherwise a page that just ended makes way for the next.
bool ContinuousScanStops(IoThreadState& s);
// The cycle close keeps the unit while a continuous job goes on on a model
// that releases and reserves it around every page itself.
bool ContinuousCloseKeepsUnit(const IoThreadState& s, bool jobEnds);

#endif
