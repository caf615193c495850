/*
 * Keeps debug copies of delivered page data, one file per page side. Naming a page leaves both
 * file names in the reader state, and each append picks one of them by the side being read. An
 * empty name turns appending off, so naming has to come before a page's first append.
 */
#include "reader/ap_raw_dump.h"

#include <cstdio>

#include "job/job_engine_state.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"

namespace {

constexpr DWORD kDumpLevel = 3;

struct ApDumpNames {
    const char* front;
    const char* rear;
};
constexpr ApDumpNames kJpegNames{"%s-APRawFront%03d.jpg", "%s-APRawRear%03d.jpg"};
constexpr ApDumpNames kRawNames{"%s-APRawFront%03d.raw", "%s-APRawRear%03d.raw"};

// The top byte of the scan mode decides: 0x04000004 gives 4 and so .jpg, while 7 gives .raw.
bool JpegFormat(const CScannerManagerScannerItem* item)
{
    SCANPARAMETER_UNION a{};
    item->pScanner->GetAPScanParameter(&a);
    const uint32_t format = a.ScanMode >> 24;
    return format >= 3 && format <= 6;
}

bool RearPageBeingRead(CScannerManagerScannerItem* item)
{
    // A continuous job takes the side from the read state, and only when it is duplex; other jobs
    // take it from the page-end record.
    if (item->Job.dwContinuous)
        return item->Job.dwContinuousDuplex && JobStateOf(item).Read.byContinuousRearPage;
    return item->PageEnd.dwRearPage != 0;
}

}  // namespace

void DumpFileSerial(const CScannerManagerScannerItem* item, char* out, size_t size)
{
    const char* serial = item->DeviceInformation.szSerialNumber;
    // The precision stops the copy at the field's size, so a serial that fills it without a
    // terminator is not overrun.
    std::snprintf(out, size, "%.*s", static_cast<int>(sizeof(item->DeviceInformation.szSerialNumber)), serial);
    for (char* p = out; *p != '\0'; ++p)
        if (*p == '/')
            *p = '_';
}

void NameApplicationDumps(CScannerManagerScannerItem* item)
{
    // Cleared before the early return, so the previous page's names cannot be reused.
    item->Reader.szDumpFront[0] = item->Reader.szDumpRear[0] = '\0';
    if (GetDebugLevel() < kDumpLevel || item->pScanner == nullptr)
        return;
    char serial[128];
    DumpFileSerial(item, serial, sizeof(serial));
    const ApDumpNames& names = JpegFormat(item) ? kJpegNames : kRawNames;
    // A counter of 0 gives page 001.
    const int page = static_cast<int>(item->dwPageCounter + 1);
    std::snprintf(item->Reader.szDumpFront, sizeof(item->Reader.szDumpFront), names.front, serial, page);
    std::snprintf(item->Reader.szDumpRear, sizeof(item->Reader.szDumpRear), names.rear, serial, page);
    DeleteDebugRawFile(item->Reader.szDumpFront);
    if (item->Job.dwContinuousDuplex)
        DeleteDebugRawFile(item->Reader.szDumpRear);
}

void AppendApplicationDump(CScannerManagerScannerItem* item, const void* data, uint32_t length)
{
    const char* name = RearPageBeingRead(item) ? item->Reader.szDumpRear : item->Reader.szDumpFront;
    if (length == 0 || data == nullptr || name[0] == '\0' || GetDebugLevel() < kDumpLevel)
        return;
    AppendDebugRawFile(name, data, length);
}
