// StartPage: resets the per-page reader's state before each page.
#include "job/job_engine_state.h"
#include "job/job_start.h"
#include "log/driver_log.h"
#include "reader/ap_raw_dump.h"
#include "registry/scanner_item.h"

int StartPage(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "=>StartPage()");
    KsReadPipeState& st = JobStateOf(item).Read;
    if (item->Job.dwContinuous) {
        DbgPrintf(1, "Start Page Do nothing in continous mode");
    } else if (item->PageEnd.dwRearPage) {
        DbgPrintf(1, "StartPage rear page do nothing");
        st.dwStage = 4;
        st.byLastADFStatus = item->byPaperStatus;
        st.llPending = 0;
        st.byPaddingMode = 0;
        st.byMessageFlag = 0;
        st.lMessage = 0;
        st.qwPageDeviceBytes = 0;
    } else {
        DbgPrintf(1, " StartPage (1) Reset variable");
        const uint8_t held = st.byHeldReleaseUnit;
        const PipePacketHeader heldHeader = st.HeldHeader;
        // The next piece of a page split by an end of file belongs to the
        // same sheet: the front bytes read so far still size its rear page,
        // the front side's information describes it, and the page's bytes
        // so far count toward its whole size.
        const bool carried = item->Reader.CarryOver.dwActive != 0;
        const KsReadPipeState before = st;
        st = KsReadPipeState{};
        st.byHeldReleaseUnit = held;
        st.HeldHeader = heldHeader;
        if (carried) {
            st.qwFrontAccumulated = before.qwFrontAccumulated;
            st.byFrontSideInformation = before.byFrontSideInformation;
            st.FrontSideInformation = before.FrontSideInformation;
            st.qwPageDeviceBytes = before.qwPageDeviceBytes;
        }
        st.dwPreviousType = 3;
        st.byLastADFStatus = item->byPaperStatus;
        st.pMain = item->Resources.pPipe[KS_PIPE_READ_FRONT];
        st.pLockstep = item->Job.dwContinuousDuplex ? item->Resources.pPipe[KS_PIPE_READ_REAR] : nullptr;
        item->PageEnd.dwForwarded = 0;
        EnterKsCriticalSection(&item->csCancel);
        item->dwCancel = 0;
        LeaveKsCriticalSection(&item->csCancel);
    }
    NameApplicationDumps(item);
    DbgPrintf(1, "<=StartPage() ret=%d", 1);
    return 1;
}
