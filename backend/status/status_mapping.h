// Driver status codes to SANE statuses, and SANE status names for the log.
#ifndef KS_STATUS_MAPPING_H
#define KS_STATUS_MAPPING_H

#include <sane/sane.h>

#include "ks_base_types.h"

// A SANE status or a driver code passed through unchanged (the mapping's
// own result). Only FrontendStatus turns it into a SANE_Status, so that no
// value outside the enumeration is ever held in one.
using KsStatus = int32_t;

// Where a failure comes from.
enum { ERR_TYPE_API = 0, ERR_TYPE_PICTAVO = 1, ERR_TYPE_NEWAPI = 2 };

// The multi-feed answer of the "Ask" mode, handed to the frontend as it is.
constexpr KsStatus KS_STATUS_MULTIFEED_ASK = -3101;
// The flat interface's multi-feed code.
constexpr KsStatus KS_STATUS_FLAT_MULTIFEED = 3101;
// A sheet the device saw going in skewed, in either interface's sign.
constexpr KsStatus KS_STATUS_SKEW = -2033;
constexpr KsStatus KS_STATUS_FLAT_SKEW = 2033;

// Maps with the table of the loaded interface (g_bNewKsApi); a code in
// neither table comes back unchanged (its low 32 bits).
KsStatus LLDToSaneErrorCode(int64_t error_code);
// The same with the table chosen explicitly.
KsStatus MapDriverCode(int64_t error_code, bool newer_interface);

// Chooses the source of the code by `type` and maps it; type 0 reads (and
// clears) the flat driver's last code and writes it back when asked.
KsStatus GetSaneStatus(int type, int64_t* pInOutErrorCode);

const char* get_error_string(KsStatus status);

// What an entry point hands to the frontend: a SANE status, never a raw
// driver number. A multi-feed or a skewed sheet becomes
// SANE_STATUS_JAMMED, other codes outside the SANE enumeration
// SANE_STATUS_IO_ERROR.
SANE_Status FrontendStatus(KsStatus status, bool allow_multifeed_ask = false);
// The same as a number, where the "Ask" answer -3101 may pass (sane_start
// in the "Ask" mode):
// that value lies outside the SANE_Status enumeration, so only C code
// returns it as one.
KsStatus FrontendStatusCode(KsStatus status, bool allow_multifeed_ask);

#endif
