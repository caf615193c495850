// Which side of a duplex sheet the device reader is reading. In end-of-file
// mode the sides follow one another (the phase); in KH30 mode the device
// hands out the sides chunk by chunk, front first at every sheet, and once
// one side has ended every further chunk is the other side's.
#include "reader/io_thread_state.h"

int SideOfRead(const IoThreadState& s)
{
    if (s.form == KS_FORM_END_OF_FILE)
        return (s.phase % 2) == 0 ? KS_SIDE_FRONT : KS_SIDE_REAR;
    if (s.form == KS_FORM_KH30)
        return s.c.side;
    return KS_SIDE_FRONT;
}

CExtPipe* SidePipe(const IoThreadState& s)
{
    return SideOfRead(s) == KS_SIDE_FRONT ? s.front : s.rear;
}

void AfterRead(IoThreadState& s)
{
    IoCycle& c = s.c;
    if (s.form != KS_FORM_KH30 || c.pageDone)
        return;
    if (c.sideEnded[KS_SIDE_FRONT] || c.sideEnded[KS_SIDE_REAR])
        c.side = c.sideEnded[KS_SIDE_FRONT] ? KS_SIDE_REAR : KS_SIDE_FRONT;
    else
        c.side = 1 - c.side;
}

bool EndSide(IoThreadState& s)
{
    IoCycle& c = s.c;
    const int side = SideOfRead(s);
    c.sideEndWritten[side] = true;
    if (s.form == KS_FORM_END_OF_FILE) {
        ++s.phase;
        if (side == KS_SIDE_FRONT) {
            c.endOfPage = c.endOfScan = false;  // the rear side follows in the same cycle
            return false;
        }
        return true;
    }
    if (s.form != KS_FORM_KH30)
        return true;
    c.sideEnded[side] = true;
    if (!c.sideEnded[1 - side]) {
        c.endOfPage = c.endOfScan = false;
        c.side = 1 - side;
        return false;
    }
    c.side = KS_SIDE_FRONT;  // the next sheet starts with its front side
    return true;
}

void FrontSideComplete(IoThreadState& s)
{
    IoCycle& c = s.c;
    if (s.form != KS_FORM_KH30 || c.remaining > 0 || c.sideEnded[KS_SIDE_FRONT] || c.pageDone)
        return;
    c.sideEnded[KS_SIDE_FRONT] = true;
    if (!c.sideEnded[KS_SIDE_REAR])
        c.side = KS_SIDE_REAR;
}

// End-of-file mode gives each side of a sheet one page: the front, then
// the rear. An end of file on the rear side hands the stream back to the
// front within the sheet, and a front page that ends a second time there
// is one more than the sheet has.
bool FrontSideEndsAgain(const IoThreadState& s)
{
    return s.form == KS_FORM_END_OF_FILE && SideOfRead(s) == KS_SIDE_FRONT && s.c.sideEndWritten[KS_SIDE_FRONT];
}

bool StopMayEndPage(const IoThreadState& s)
{
    if (s.form == KS_FORM_END_OF_FILE)
        return SideOfRead(s) == KS_SIDE_FRONT;
    if (s.form == KS_FORM_KH30)
        return !s.c.sideEnded[KS_SIDE_FRONT] || s.c.sideEnded[KS_SIDE_REAR];
    return true;
}

bool DuplexPageForm(const IoThreadState& s)
{
    if (s.d.ScanMethod != 4)
        return false;
    return s.duplexMode <= 3 || s.duplexMode == 6 || s.duplexMode == 7;
}

// The de-multiplexed forms whose splitter finds the last rear block at its
// place in the whole chunk: the page's last packet carries the chunk and
// says how much of it is the page.
bool LastPacketCarriesWholeChunk(const IoThreadState& s)
{
    return s.d.ScanMethod == 4 && (s.duplexMode == 2 || s.duplexMode == 3);
}
