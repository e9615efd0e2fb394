/*
 * Checks HBB, which shifts a bar field N bars ahead and carries on into the price stores where the
 * bars run out. Element i takes bar i + N; past the last bar it takes store slot i + N - last,
 * where last is the index of the final bar. The first parameter picks the field and its matching
 * store together. The stores are shared by all securities, and a slot that was never written reads
 * as 0, so the expected zeros depend on which slots a test has filled.
 */
#include <gtest/gtest.h>

#include <limits>

#include "stores/store_helpers.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;

// Closes 15 ... 19; each field of bar i is told apart by its hundreds.
std::vector<Bar> Bars() {
  // Bar 3, for example, has close 18 and the other fields 118, 218, 318, 518 and 618, so a wrong
  // field or a wrong bar shows up in the number itself.
  std::vector<Bar> bars;
  for (int i = 0; i < 5; ++i) {
    const float c = 15.0f + static_cast<float>(i);
    bars.push_back(MakeBar(c + 100, c + 200, c + 300, c, c + 500, c + 600));
  }
  return bars;
}

// Fills slots 1, 2, 3 and so on in list order. Slots past the end of the list keep what they had.
void WriteStores(const char* writer, std::vector<float> slots_from_1) {
  for (size_t k = 0; k < slots_from_1.size(); ++k) {
    WriteSlot(writer, static_cast<float>(k + 1), slots_from_1[k]);
  }
}

TEST(StoreForward, TheBarNAheadThenTheStoresBeyondTheLast) {
  WriteStores("HIC", {101, 102, 103});
  struct Case {
    float code, n;
    std::vector<float> expected;
  };
  // With five bars the last index is 4. For N = 2, element 3 aims at bar 5 and reads slot 3 + 2 -
  // 4 = 1, which is 101. Codes 0 and 4 both mean the close, and fractions of code and N are cut
  // off, so -0.5 is code 0.
  const Case cases[] = {
      {0, 0, {15, 16, 17, 18, 19}},
      {0, 1, {16, 17, 18, 19, 101}},
      {0, 2, {17, 18, 19, 101, 102}},
      {0, 3, {18, 19, 101, 102, 103}},
      {4, 3, {18, 19, 101, 102, 103}},
      {0, 2.9f, {17, 18, 19, 101, 102}},
      {-0.5f, 1, {16, 17, 18, 19, 101}},
      {4.9f, 1, {16, 17, 18, 19, 101}},
      // All targets beyond the last bar: element i reads slot i + N - 4.
      {0, 5, {101, 102, 103, 0, 0}},
  };
  for (const Case& c : cases) {
    TestRecord r(Bars());
    EXPECT_EQ(0, r.Constant(c.code).Param2(c.n).Call("HBB")) << c.code << " N " << c.n;
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(StoreForward, EachCodeReadsItsFieldAndItsStore) {
  WriteStores("HIO", {201, 202});  // open slot 3 is never written
  WriteStores("HIH", {301, 302, 303});
  WriteStores("HIL", {401, 402, 403});
  WriteStores("HIV", {501, 502, 503});
  // No case here picks the close, so a value from 601 to 603 in the output would mean the wrong
  // store was read.
  WriteStores("HIC", {601, 602, 603});
  struct Case {
    float code;
    std::vector<float> expected;
  };
  // Codes 5 and up all select the same field and the HIV store. In the row for code 1 the last
  // element reads open slot 3, hence its 0.
  const Case cases[] = {
      {1, {118, 119, 201, 202, 0}},      {2, {218, 219, 301, 302, 303}},
      {3, {318, 319, 401, 402, 403}},    {5, {518, 519, 501, 502, 503}},
      {6, {518, 519, 501, 502, 503}},    {99, {518, 519, 501, 502, 503}},
      {1e9f, {518, 519, 501, 502, 503}},
  };
  for (const Case& c : cases) {
    TestRecord r(Bars());
    EXPECT_EQ(0, r.Constant(c.code).Param2(3).Call("HBB")) << c.code;
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(StoreForward, StoresWrittenForOneSecurityServeAnother) {
  TestRecord w(BarsWithCloses({1, 2, 3, 4, 5, 6, 7}));
  w.WithCode("600000");
  EXPECT_EQ(0, w.Constant(1).Param2(55.5f).Call("HIC"));
  TestRecord r(BarsWithCloses({8, 9}));
  r.WithCode("000001");
  // The slot is counted from the reading record's two bars, not the writer's seven: element 1
  // reads slot 1 + 1 - 1 = 1.
  EXPECT_EQ(0, r.Constant(0).Param2(1).Call("HBB"));
  EXPECT_SAME_BITS(r.Out(), {9, 55.5f});
}

TEST(StoreForward, NBeyondTheStoresOrBeforeTheFirstBar) {
  WriteStores("HIC", {101, 102, 103});
  WriteSlot("HIC", 48, 148);
  WriteSlot("HIC", 49, 149);
  struct Case {
    float n;
    std::vector<float> expected;
  };
  // For N = 49 the elements read slots 45 to 49, so only the last two are filled. For N = 50 they
  // read 46 to 50, and slot 50 gives 0.
  const Case cases[] = {
      // Slots above 49 read as never written.
      {49, {0, 0, 0, 148, 149}},
      {50, {0, 0, 148, 149, 0}},
      {2147483520.0f, {0, 0, 0, 0, 0}},
      // Targets before bar 0 take bar 0's field.
      {-2, {15, 15, 15, 16, 17}},
      {-5, {15, 15, 15, 15, 15}},
      {-2147483648.0f, {15, 15, 15, 15, 15}},
      // NaN and the infinities are N = 0.
      {std::numeric_limits<float>::quiet_NaN(), {15, 16, 17, 18, 19}},
      {std::numeric_limits<float>::infinity(), {15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    TestRecord r(Bars());
    EXPECT_EQ(0, r.Constant(0).Param2(c.n).Call("HBB")) << c.n;
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(StoreForward, RefusalsAndNoBars) {
  TestRecord r(Bars());
  // Refusal starts at -1, since a fraction such as -0.5 is cut to code 0.
  for (float code : {-1.0f, -7.5f, -1e9f}) {
    EXPECT_EQ(-1, r.Constant(code).Param2(1).Call("HBB")) << code;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
  }
  // (A broken shape: hostile_records.cpp, for every entry.)
  TestRecord with4(Bars());
  EXPECT_EQ(0, with4.Constant(0).Param2(0).Param4(1).Call("HBB"));
  EXPECT_SAME_BITS(with4.Out(), {15, 16, 17, 18, 19});

  for (int32_t count : {0, -4}) {
    TestRecord empty(Bars());
    EXPECT_EQ(0, empty.WithBarCount(count).Constant(0).Param2(1).Call("HBB")) << count;
    EXPECT_SAME_BITS(empty.Out(), {U, U, U, U, U});
    // The code is checked even without bars, so a negative one still returns -1 and not 0.
    EXPECT_EQ(-1, empty.Constant(-1).Call("HBB")) << count;
  }
}

TEST(StoreForward, ValuesPassThroughBitForBit) {
  const float signalling_nan = FromBits(0x7fa00001u);
  const float subnormal = FromBits(3u);
  std::vector<Bar> bars = Bars();
  // These patterns sit where both paths are used: N = 1 reads them from bars 1 and 2, and N = 2
  // brings in slot 2 as well. The comparison has to be by bits, because NaN is unequal to itself
  // and -0.0 equals 0.
  bars[1].close = signalling_nan;
  bars[2].close = -0.0f;
  WriteSlot("HIC", 1, subnormal);
  WriteSlot("HIC", 2, signalling_nan);
  TestRecord r(bars);
  EXPECT_EQ(0, r.Constant(0).Param2(1).Call("HBB"));
  EXPECT_SAME_BITS(r.Out(), {signalling_nan, -0.0f, 18, 19, subnormal});
  EXPECT_EQ(0, r.Constant(0).Param2(2).Call("HBB"));
  EXPECT_SAME_BITS(r.Out(), {-0.0f, 18, 19, subnormal, signalling_nan});
}

}  // namespace
}  // namespace velt::test
