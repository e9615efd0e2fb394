// The export table as the loaded library shows it: every row's entry and
// companion are there, and each companion is the right one of the two.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "exports/catalogue.h"
#include "support/test_record.h"
#include "support/velt_library.h"

namespace velt::test {
namespace {

// The entries whose first parameter is a series: their companions read param2.
const std::set<std::string> kParam2Companions = {
    "HBSVAR", "HDECVAR", "HINCVAR", "HINNVAR", "HINVAR", "HMAVAR", "HSSVAR", "MYMAVAR", "MYMVAR"};

TEST(ExportTable, EveryEntryAndCompanionIsExportedOnce) {
  std::set<std::string> names;
  for (const CatalogueEntry& e : kCatalogue) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name << " listed twice";
    EXPECT_NE(nullptr, FindExport(e.name)) << e.name;
    EXPECT_NE(nullptr, FindExport(std::string(e.name) + "_CALC_PREV")) << e.name;
    EXPECT_EQ(kParam2Companions.count(e.name) != 0, e.companion == Companion::Param2) << e.name;
  }
  // Undecorated and half-decorated names are not exported on Windows.
#if defined(_WIN32)
  EXPECT_EQ(nullptr, FindExport("MYMACLOSE@4"));
#endif
}

TEST(ExportTable, NoCompanionReadsMoreThanItsParameter) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int32_t expected;
  } numbers[] = {{20.7f, 19},
                 {5.0f, 4},
                 {0.0f, -1},
                 {-3.5f, -4},
                 {kNaN, -1},
                 {kInf, -1},
                 {-2147483648.0f, 2147483647}};  // the lowest integer minus 1 wraps
  for (const CatalogueEntry& e : kCatalogue) {
    SCOPED_TRACE(e.name);
    const bool from_param2 = kParam2Companions.count(e.name) != 0;
    for (const auto& n : numbers) {
      TestRecord r(BarsWithCloses({1, 2, 3}));
      if (from_param2) {
        // param2 alone decides, whatever param1 is.
        EXPECT_EQ(n.expected, r.Series(0, {9, 9, 9}).Param2(n.value).CallPrev(e.name));
        EXPECT_EQ(n.expected, r.Constant(7.0f).CallPrev(e.name));
        EXPECT_EQ(n.expected, r.NoParam1().CallPrev(e.name));
      } else {
        EXPECT_EQ(n.expected, r.Constant(n.value).CallPrev(e.name));
        EXPECT_EQ(n.expected, r.Constant(n.value, -100).Param2(50.0f).CallPrev(e.name));
        EXPECT_EQ(0, r.Series(0, {n.value, 1, 1}).CallPrev(e.name));
        EXPECT_EQ(0, r.Series(2, {n.value, 1, 1}).CallPrev(e.name));
      }
      for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(r.Untouched(i));
    }
    // Without its parameter a companion reports 0.
    TestRecord absent;
    if (from_param2) absent.Constant(5.0f);
    EXPECT_EQ(0, absent.CallPrev(e.name));
  }
}

}  // namespace
}  // namespace velt::test
