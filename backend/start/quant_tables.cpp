/*
 * Builds two JPEG quantisation tables and exchanges them with the device. SendJpegQuantTables
 * clears the handle's tables, picks sampling and channels by scan mode, has
 * KSJFIFGetQuantTbQuality fill them and then works through kTransfers. The reads go into the same
 * arrays the sends came from, so the first pair of traces shows the built tables and the second
 * what the handle holds after the exchange.
 */
#include "quant_tables.h"

#include <cstdio>
#include <cstring>

#include "jfif_writer.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"

namespace {

constexpr BYTE kGenopRead = 1, kGenopSend = 2;
constexpr WORD kTagJpegQtY = 16385, kTagJpegQtC = 16386;
constexpr DWORD kTableDataType = 6;
constexpr WORD kTableSize = 64;
constexpr int kQuality = 50;

// Sampling and channel count of the tables by the request's scan mode.
struct TableShape {
  BYTE scan_mode;
  int sampling, channels;
};
constexpr TableShape kShapes[] = {{8, 1, 3}, {11, 0, 1}};

void TraceTable(const char* title, const BYTE* table) {
  DBG(3, "%s", title);
  for (int row = 0; row < 8; ++row) {
    // Eight cells of five characters plus the terminator. A BYTE has at most three digits, so no
    // cell is cut, and each snprintf overwrites the terminator of the one before.
    char line[8 * 5 + 1] = {};
    for (int i = 0; i < 8; ++i) std::snprintf(line + i * 5, 6, "%3d, ", table[row * 8 + i]);
    DBG(3, "%s\n", line);
  }
}

struct TableTransfer {
  BYTE operation;
  WORD tag;
  const char* name;
  bool luma;
};
// The order matters: a read before its send would overwrite the built table.
constexpr TableTransfer kTransfers[] = {
    {kGenopSend, kTagJpegQtY, "GENOP_SEND - TAG_JPEG_QT_Y", true},
    {kGenopSend, kTagJpegQtC, "GENOP_SEND - TAG_JPEG_QT_C", false},
    {kGenopRead, kTagJpegQtY, "GENOP_READ - TAG_JPEG_QT_Y", true},
    {kGenopRead, kTagJpegQtC, "GENOP_READ - TAG_JPEG_QT_C", false},
};

}  // namespace

KsStatus SendJpegQuantTables(Kestova_Scanner* s) {
  std::memset(s->lumaTable, 0, sizeof s->lumaTable);
  std::memset(s->chromaTable, 0, sizeof s->chromaTable);
  // A scan mode not in kShapes keeps 0 for both.
  int sampling = 0, channels = 0;
  for (const TableShape& shape : kShapes) {
    if (shape.scan_mode == s->scanParam.ScanMode) {
      sampling = shape.sampling;
      channels = shape.channels;
    }
  }
  DBG(3, "=>KSJFIFGetQuantTbQuality()\n");
  const int ret = KSJFIFGetQuantTbQuality(kQuality, sampling, channels, s->lumaTable, s->chromaTable);
  DBG(3, "<=KSJFIFGetQuantTbQuality(), ret = %d\n", ret);
  TraceTable("lumaTable:\n", s->lumaTable);
  TraceTable("chromaTable:\n", s->chromaTable);
  for (const TableTransfer& t : kTransfers) {
    DBG(3, "=>GeneralOperation() - %s\n", t.name);
    // GeneralOperation is a pointer that may be null. The transfer then counts as done and the
    // built tables stay as they are.
    const BOOL ok = GeneralOperation ? GeneralOperation(t.operation, t.tag, kTableDataType, kTableSize,
                                                        t.luma ? s->lumaTable : s->chromaTable)
                                     : TRUE;
    DBG(3, "<=GeneralOperation(), ret = %d\n", ok);
    // The first failure ends the exchange, and the remaining transfers are not tried.
    if (!ok) return GetSaneStatus(ERR_TYPE_API, nullptr);
  }
  TraceTable("lumaTable:\n", s->lumaTable);
  TraceTable("chromaTable:\n", s->chromaTable);
  return SANE_STATUS_GOOD;
}
