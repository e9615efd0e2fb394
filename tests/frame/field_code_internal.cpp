#include <gtest/gtest.h>

#include <limits>

#include "frame/field_code.h"

namespace velt {
namespace {

TEST(FieldCode, ClampsBeforeTheSignTest) {
  const struct {
    float param;
    int32_t top;
    bool accepted;
    int32_t code;
  } cases[] = {
      {4.7f, 4, true, 4},
      {2.9f, 4, true, 2},
      {-0.3f, 4, true, 0},
      {-1.0f, 4, false, 0},
      {1000.0f, 4, true, 4},
      {1e9f, 15, true, 15},
      {99.0f, 15, true, 15},
      {14.0f, 13, true, 13},
      {-2.0f, 13, false, 0},
      {std::numeric_limits<float>::quiet_NaN(), 10, true, 0},
      // 2^31 wraps to the lowest integer: negative, so refused.
      {2147483648.0f, 10, false, 0},
  };
  for (const auto& c : cases) {
    int32_t code = -99;
    EXPECT_EQ(c.accepted, CodeFromParam(&c.param, c.top, &code)) << c.param;
    if (c.accepted) {
      EXPECT_EQ(c.code, code) << c.param;
    }
  }
}

TEST(FieldCode, TheSetsThatDifferFromEachOther) {
  for (CodeSet set : {CodeSet::Basic, CodeSet::PriceVolume, CodeSet::Ext, CodeSet::ShiftedExt,
                      CodeSet::Match, CodeSet::Picker}) {
    EXPECT_EQ(Field::Close, FieldOfCode(set, 0));
    EXPECT_EQ(Field::Close, FieldOfCode(set, 4));
    EXPECT_EQ(Field::High, FieldOfCode(set, 2));
    EXPECT_EQ(Field::None, FieldOfCode(set, 16));
    EXPECT_EQ(Field::None, FieldOfCode(set, -1));
  }
  EXPECT_EQ(Field::Ext0, FieldOfCode(CodeSet::Ext, 5));
  EXPECT_EQ(Field::Ext4, FieldOfCode(CodeSet::ShiftedExt, 5));
  EXPECT_EQ(Field::Ext32, FieldOfCode(CodeSet::Ext, 10));
  EXPECT_EQ(Field::Ext36, FieldOfCode(CodeSet::ShiftedExt, 10));
  EXPECT_EQ(Field::Volume, FieldOfCode(CodeSet::Match, 11));
  EXPECT_EQ(Field::Amount, FieldOfCode(CodeSet::Match, 12));
  EXPECT_EQ(Field::Amount, FieldOfCode(CodeSet::Picker, 11));
  EXPECT_EQ(Field::Volume, FieldOfCode(CodeSet::Picker, 12));
  EXPECT_EQ(Field::Date, FieldOfCode(CodeSet::Picker, 13));
  EXPECT_EQ(Field::Date, FieldOfCode(CodeSet::PriceVolume, 15));
  for (int32_t code = 7; code <= 14; ++code)
    EXPECT_EQ(Field::None, FieldOfCode(CodeSet::PriceVolume, code));
  EXPECT_EQ(Field::None, FieldOfCode(CodeSet::Match, 13));
}

}  // namespace
}  // namespace velt
