// The constraint helper as frontends rely on it.
#include <gtest/gtest.h>

#include <cstring>

#include "sanei/sanei_constrain_value.h"
#include "sanei/sane_strstatus.h"

namespace {

// The descriptor keeps only the pointer to the range, so the range must outlive it. The size is in
// bytes: 4 is one SANE_Word, and a larger size makes the option an array.
SANE_Option_Descriptor RangeOption(const SANE_Range* r, SANE_Value_Type type = SANE_TYPE_INT, SANE_Int size = 4) {
  SANE_Option_Descriptor o = {};
  o.type = type;
  o.size = size;
  o.constraint_type = SANE_CONSTRAINT_RANGE;
  o.constraint.range = r;
  return o;
}

struct RangeCase {
  SANE_Range range;
  SANE_Word in, out;
  bool inexact;
};

class RangeConstraint : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeConstraint, ClampsAndQuantises) {
  const RangeCase& c = GetParam();
  SANE_Option_Descriptor o = RangeOption(&c.range);
  SANE_Word v = c.in;
  SANE_Int info = 0;
  ASSERT_EQ(sanei_constrain_value(&o, &v, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(v, c.out);
  EXPECT_EQ((info & SANE_INFO_INEXACT) != 0, c.inexact);
}

// Halves go up: in steps of 10, 44 gives 40 and 45 gives 50. With a maximum of 95, the value 95
// stays although it is off the grid, while 100 in steps of 3 becomes 99. A step of 0 means no
// grid. The last case spans the full word, a distance that a signed 32-bit value can't hold.
INSTANTIATE_TEST_SUITE_P(Ranges, RangeConstraint,
                         ::testing::Values(RangeCase{{75, 1200, 1}, 300, 300, false},
                                           RangeCase{{75, 1200, 1}, 10, 75, true},
                                           RangeCase{{75, 1200, 1}, 5000, 1200, true},
                                           RangeCase{{0, 100, 10}, 44, 40, true},
                                           RangeCase{{0, 100, 10}, 45, 50, true},
                                           RangeCase{{0, 95, 10}, 95, 95, false},
                                           RangeCase{{0, 95, 10}, 94, 90, true},
                                           RangeCase{{-100, 100, 0}, -50, -50, false},
                                           RangeCase{{0, 100, 3}, 100, 99, true},
                                           RangeCase{{INT32_MIN, INT32_MAX, 1}, INT32_MAX, INT32_MAX, false}));

TEST(ArrayConstraint, EachElementIsClamped) {
  const SANE_Range u8 = {0, 255, 0};
  // Three words of 4 bytes, so one call constrains three elements, each on its own. The info
  // pointer may be null.
  SANE_Option_Descriptor o = RangeOption(&u8, SANE_TYPE_INT, 3 * sizeof(SANE_Word));
  SANE_Word v[3] = {-5, 100, 300};
  ASSERT_EQ(sanei_constrain_value(&o, v, nullptr), SANE_STATUS_GOOD);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 100);
  EXPECT_EQ(v[2], 255);
}

TEST(StringListConstraint, CaseInsensitiveMatchStoresTheListSpelling) {
  SANE_String_Const list[] = {"Lineart", "Gray", "Color", nullptr};
  SANE_Option_Descriptor o = {};
  o.type = SANE_TYPE_STRING;
  // Room for the longest entry, "Lineart", with its terminator; the match is written back in
  // place.
  o.size = 8;
  o.constraint_type = SANE_CONSTRAINT_STRING_LIST;
  o.constraint.string_list = list;
  char value[8] = "color";
  SANE_Int info = 0;
  ASSERT_EQ(sanei_constrain_value(&o, value, &info), SANE_STATUS_GOOD);
  EXPECT_STREQ(value, "Color");
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
  char exact[8] = "Gray";
  // Cleared so that the flag from the first match can't show up in the check of the exact one.
  info = 0;
  ASSERT_EQ(sanei_constrain_value(&o, exact, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
  char other[8] = "Colour";
  EXPECT_EQ(sanei_constrain_value(&o, other, &info), SANE_STATUS_INVAL);
  // A prefix of a single entry is no match either; the whole word has to agree.
  char prefix[8] = "Col";
  EXPECT_EQ(sanei_constrain_value(&o, prefix, &info), SANE_STATUS_INVAL);
}

TEST(BoolConstraint, OnlyTrueOrFalse) {
  SANE_Option_Descriptor o = {};
  o.type = SANE_TYPE_BOOL;
  o.size = 4;
  // No constraint is set here: the type alone limits the value to SANE_FALSE and SANE_TRUE.
  SANE_Word v = 2;
  EXPECT_EQ(sanei_constrain_value(&o, &v, nullptr), SANE_STATUS_INVAL);
  v = SANE_TRUE;
  EXPECT_EQ(sanei_constrain_value(&o, &v, nullptr), SANE_STATUS_GOOD);
}

TEST(WordListConstraint, NearestValue) {
  // The first word is the number of values, not a value. 260 is 60 away from 200 and 140 away from
  // 400, so 200 is stored and flagged as inexact.
  const SANE_Word list[] = {3, 100, 200, 400};
  SANE_Option_Descriptor o = {};
  o.type = SANE_TYPE_INT;
  o.size = 4;
  o.constraint_type = SANE_CONSTRAINT_WORD_LIST;
  o.constraint.word_list = list;
  SANE_Word v = 260;
  SANE_Int info = 0;
  ASSERT_EQ(sanei_constrain_value(&o, &v, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(v, 200);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
}

TEST(StrStatus, KnownAndUnknown) {
  EXPECT_STREQ(sane_strstatus(SANE_STATUS_JAMMED), "Document feeder jammed");
  EXPECT_STREQ(sane_strstatus(static_cast<SANE_Status>(99)), "Unknown SANE status code");
}

}  // namespace
