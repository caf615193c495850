// Driver codes to SANE statuses, both tables, and what reaches a frontend.
#include <gtest/gtest.h>

#include <cstring>

#include "loading/lld_binding.h"
#include "status/status_mapping.h"

namespace {

// One row of the mapping table below: a driver code, the interface it came from and the status it
// must become.
struct MappingCase {
  int64_t code;
  // Chooses the table. The two disagree on sign: -2013 is a jam for the newer interface and
  // unknown to the flat one, while 2013 is the reverse.
  bool newer;
  KsStatus expected;
};

class StatusTable : public ::testing::TestWithParam<MappingCase> {};

// Runs once for each row; the message names the code and the interface, since the row's index
// alone would not tell which mapping broke.
TEST_P(StatusTable, MapsCode) {
  const MappingCase& c = GetParam();
  EXPECT_EQ(MapDriverCode(c.code, c.newer), c.expected) << "code " << c.code << (c.newer ? " newer" : " flat");
}

// A code without an entry is handed back as its own number, cast to the status type, so the
// expected value here is the raw code and not some general error.
const KsStatus kUnchanged2013 = static_cast<KsStatus>(2013);
const KsStatus kUnchangedMinus2013 = static_cast<KsStatus>(-2013);

// Rows with true go through the newer table, rows with false through the flat one. The flat rows
// include both 3399, a jam, and 3300, which has no entry and stays 3300, so a change that treats
// the 33xx codes alike fails here. -2000 is busy in both tables although the flat table's other
// mapped codes here are positive or zero. -3101 passes unchanged through both, which
// FrontendStatusCode relies on to recognise it later.
INSTANTIATE_TEST_SUITE_P(
    BothInterfaces, StatusTable,
    ::testing::Values(MappingCase{0, true, SANE_STATUS_GOOD}, MappingCase{-2014, true, SANE_STATUS_COVER_OPEN},
                      MappingCase{-2026, true, SANE_STATUS_COVER_OPEN}, MappingCase{-2013, true, SANE_STATUS_JAMMED},
                      MappingCase{-2025, true, SANE_STATUS_JAMMED}, MappingCase{-2019, true, SANE_STATUS_INVAL},
                      MappingCase{-2015, true, SANE_STATUS_NO_DOCS}, MappingCase{-2010, true, SANE_STATUS_CANCELLED},
                      MappingCase{-2009, true, SANE_STATUS_DEVICE_BUSY},
                      MappingCase{-2001, true, SANE_STATUS_DEVICE_BUSY},
                      MappingCase{-2000, true, SANE_STATUS_DEVICE_BUSY}, MappingCase{-2006, true, SANE_STATUS_NO_MEM},
                      MappingCase{2013, true, kUnchanged2013},
                      MappingCase{-3101, true, static_cast<KsStatus>(-3101)},
                      MappingCase{0, false, SANE_STATUS_GOOD}, MappingCase{129, false, SANE_STATUS_INVAL},
                      MappingCase{2019, false, SANE_STATUS_INVAL}, MappingCase{2002, false, SANE_STATUS_DEVICE_BUSY},
                      MappingCase{-2000, false, SANE_STATUS_DEVICE_BUSY},
                      MappingCase{2009, false, SANE_STATUS_DEVICE_BUSY}, MappingCase{2006, false, SANE_STATUS_NO_MEM},
                      MappingCase{2010, false, SANE_STATUS_CANCELLED}, MappingCase{2029, false, SANE_STATUS_JAMMED},
                      MappingCase{3207, false, SANE_STATUS_JAMMED}, MappingCase{3399, false, SANE_STATUS_JAMMED},
                      MappingCase{3300, false, static_cast<KsStatus>(3300)},
                      MappingCase{2028, false, SANE_STATUS_COVER_OPEN},
                      MappingCase{2026, false, SANE_STATUS_COVER_OPEN},
                      MappingCase{3007, false, SANE_STATUS_COVER_OPEN}, MappingCase{2015, false, SANE_STATUS_NO_DOCS},
                      MappingCase{-2013, false, kUnchangedMinus2013},
                      MappingCase{-3101, false, static_cast<KsStatus>(-3101)}));

TEST(StatusNames, NamesEveryStatusAndUnknown) {
  EXPECT_STREQ(get_error_string(SANE_STATUS_GOOD), "SANE_STATUS_GOOD");
  EXPECT_STREQ(get_error_string(SANE_STATUS_NO_DOCS), "SANE_STATUS_NO_DOCS");
  EXPECT_STREQ(get_error_string(SANE_STATUS_ACCESS_DENIED), "SANE_STATUS_ACCESS_DENIED");
  // 12 is the first number after SANE's last status, access denied at 11, so this checks the upper
  // end of the names; -3101 checks a raw driver code.
  EXPECT_STREQ(get_error_string(static_cast<KsStatus>(12)), "SANE_STATUS_UNKNOWN");
  EXPECT_STREQ(get_error_string(static_cast<KsStatus>(-3101)), "SANE_STATUS_UNKNOWN");
}

// The last step before a frontend sees a status: numbers that MapDriverCode left raw must not leak
// out, because a frontend knows SANE's own values only.
TEST(FrontendStatus, RawDriverNumbersBecomeIoErrorButAskPasses) {
  EXPECT_EQ(FrontendStatus(-2023), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(FrontendStatus(2999), SANE_STATUS_IO_ERROR);
  // Outside the "Ask" mode a multi-feed that stopped the scan is a jam.
  EXPECT_EQ(FrontendStatus(KS_STATUS_MULTIFEED_ASK), SANE_STATUS_JAMMED);
  EXPECT_EQ(FrontendStatusCode(KS_STATUS_MULTIFEED_ASK, false), SANE_STATUS_JAMMED);
  EXPECT_EQ(FrontendStatus(3101), SANE_STATUS_JAMMED);
  // With the flag set the multi-feed code goes through as -3101; the flag excuses that code alone,
  // as -2023 still becomes an I/O error on the next line.
  EXPECT_EQ(FrontendStatusCode(KS_STATUS_MULTIFEED_ASK, true), -3101);
  EXPECT_EQ(FrontendStatusCode(-2023, true), SANE_STATUS_IO_ERROR);
  // A value that is already a SANE status must come out as it went in, so mapping it twice does no
  // harm.
  EXPECT_EQ(FrontendStatus(SANE_STATUS_JAMMED), SANE_STATUS_JAMMED);
  // So is a sheet that went in skewed, from either interface; the codes
  // next to it stay I/O errors.
  EXPECT_EQ(FrontendStatus(-2033), SANE_STATUS_JAMMED);
  EXPECT_EQ(FrontendStatus(2033), SANE_STATUS_JAMMED);
  EXPECT_EQ(FrontendStatus(-2032), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(FrontendStatus(-2034), SANE_STATUS_IO_ERROR);
}

// A flat driver whose last code is read and cleared by each query.
long g_flat_last_code = 0;
// Stands in for the driver's query: it hands over the stored code and resets it to 0, so a second
// query without a new error reports success.
BOOL FakeGetLastStatusCode(void*, long* code) {
  *code = g_flat_last_code;
  g_flat_last_code = 0;
  return TRUE;
}

// For ERR_TYPE_API the code comes from the driver and the pointer is an output. The first call
// fetches 2013, maps it to a jam and stores the raw number; the second finds 0 and gives GOOD,
// which shows that the first one cleared it. The second call also shows that the output pointer
// may be null.
TEST(GetSaneStatus, FlatTypeReadsAndClearsTheDriversLastCode) {
  g_bNewKsApi = 0;
  GetLastStatusCode = FakeGetLastStatusCode;
  g_flat_last_code = 2013;
  int64_t code = 0;
  EXPECT_EQ(GetSaneStatus(ERR_TYPE_API, &code), SANE_STATUS_JAMMED);
  EXPECT_EQ(code, 2013);
  EXPECT_EQ(GetSaneStatus(ERR_TYPE_API, nullptr), SANE_STATUS_GOOD);
  // The function pointer and g_bNewKsApi are globals shared by the whole test program, so the fake
  // is taken out again.
  GetLastStatusCode = nullptr;
}

// Here the pointer is an input. ERR_TYPE_NEWAPI maps the driver code it holds, ERR_TYPE_PICTAVO
// returns the SANE status it holds, and an unknown type such as 7 gives an I/O error even though
// the value passed is a known jam code.
TEST(GetSaneStatus, TypesChooseTheSource) {
  g_bNewKsApi = 1;
  int64_t jam = -2013;
  EXPECT_EQ(GetSaneStatus(ERR_TYPE_NEWAPI, &jam), SANE_STATUS_JAMMED);
  int64_t library = SANE_STATUS_NO_MEM;
  EXPECT_EQ(GetSaneStatus(ERR_TYPE_PICTAVO, &library), SANE_STATUS_NO_MEM);
  EXPECT_EQ(GetSaneStatus(7, &jam), SANE_STATUS_IO_ERROR);
  g_bNewKsApi = 0;
}

}  // namespace
