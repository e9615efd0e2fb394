#include <gtest/gtest.h>

#include <limits>

#include "stores/store_helpers.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Another security's record: other code, other bars, another length.
TestRecord OtherSecurity(int bars) {
  std::vector<float> closes(bars, 7.25f);
  TestRecord r(BarsWithCloses(closes));
  r.WithCode("000001");
  return r;
}

// Relies on a fresh load of the library, as every case gets under CTest.
TEST(PriceStores, EverySlotIsZeroAtLoad) {
  for (const auto& s : kStoreExports) {
    TestRecord r(BarsWithCloses({1, 2, 3, 4, 5}));
    EXPECT_EQ(0, r.Constant(3).Call(s.reader)) << s.reader;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, 0.0f});
  }
  EXPECT_SAME_BITS(EveryReadableSlot(), std::vector<float>(5 * 49, 0.0f));
}

TEST(PriceStores, WriterSetsItsSlotAndThatElementAndAnySecurityReadsItBack) {
  for (const auto& s : kStoreExports) {
    const float v = 40.5f + s.store_code;
    TestRecord w(BarsWithCloses({1, 2, 3, 4, 5}));
    w.WithCode("600000");
    EXPECT_EQ(0, w.Constant(3).Param2(v).Call(s.writer)) << s.writer;
    EXPECT_SAME_BITS(w.Out(), {U, U, U, v, U});

    TestRecord r = OtherSecurity(3);
    EXPECT_EQ(0, r.Constant(3).Call(s.reader)) << s.reader;
    EXPECT_SAME_BITS(r.Out(), {U, U, v});
    EXPECT_EQ(0, r.AsIndex().Call(s.reader));
    EXPECT_SAME_BITS(r.Out(), {U, U, v});
  }
}

TEST(PriceStores, TheFiveStoresAreSeparate) {
  for (const auto& s : kStoreExports) WriteSlot(s.writer, 1, 10 * s.store_code);
  WriteSlot("HIO", 1, 11);
  EXPECT_EQ(40, ReadSlot("HOC", 1));
  EXPECT_EQ(11, ReadSlot("HOO", 1));
  EXPECT_EQ(20, ReadSlot("HOH", 1));
  EXPECT_EQ(30, ReadSlot("HOL", 1));
  EXPECT_EQ(50, ReadSlot("HOV", 1));
}

TEST(PriceStores, ValuesPassThroughBitForBit) {
  const float signalling_nan = FromBits(0x7fa00001u);
  const float values[] = {-0.0f, kNaN, -kInf, FromBits(1u), signalling_nan, 3.4e38f};
  // Compared in place: a float returned from a test helper would pass
  // through the x87 stack on 32-bit Windows.
  for (const auto& s : kStoreExports) {
    for (float v : values) {
      WriteSlot(s.writer, 9, v);
      TestRecord r(BarsWithCloses({1, 2}));
      EXPECT_EQ(0, r.Constant(9).Call(s.reader));
      EXPECT_SAME_BITS(r.Out(), {U, v}) << s.reader;
    }
  }
  TestRecord r(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(0, r.Constant(2).Param2(signalling_nan).Call("HIC"));
  EXPECT_SAME_BITS(r.Out(), {U, U, signalling_nan});
}

TEST(PriceStores, WriterSlotIsTheIntegerValueFromOneTo49) {
  TestRecord r(BarsWithCloses({1, 2, 3, 4, 5}));
  EXPECT_EQ(0, r.Constant(2.9f).Param2(8.5f).Call("HIC"));
  EXPECT_SAME_BITS(r.Out(), {U, U, 8.5f, U, U});
  EXPECT_EQ(8.5f, ReadSlot("HOC", 2));

  // Slot 49 is the last: it is stored although there is no element 49.
  EXPECT_EQ(0, r.Constant(49.99f).Param2(6.0f).Call("HIV"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
  EXPECT_EQ(6.0f, ReadSlot("HOV", 49));

  for (const auto& s : kStoreExports) WriteSlot(s.writer, 1, 77);
  const std::vector<float> before = EveryReadableSlot();
  for (float slot : {0.0f, 0.99f, -0.5f, -1.0f, 50.0f, 1e9f, 4294967296.0f, kNaN, kInf, -kInf}) {
    for (const auto& s : kStoreExports) {
      EXPECT_EQ(-1, r.Constant(slot).Param2(5.0f).Call(s.writer)) << s.writer << " " << slot;
      EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
    }
  }
  EXPECT_SAME_BITS(EveryReadableSlot(), before);
}

TEST(PriceStores, WriterStoresASlotBeyondTheBars) {
  for (int32_t count : {5, 0, -3}) {
    TestRecord r(BarsWithCloses({1, 2, 3, 4, 5}));
    r.WithBarCount(count);
    const float v = 100.0f + static_cast<float>(count);
    EXPECT_EQ(0, r.Constant(count > 0 ? 5.0f : 1.0f).Param2(v).Call("HIH")) << count;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
    EXPECT_EQ(v, ReadSlot("HOH", count > 0 ? 5.0f : 1.0f));
  }
}

TEST(PriceStores, ReaderSlotIsOneTo49AndNoBarsWriteNothing) {
  WriteSlot("HIL", 49, 4.5f);
  TestRecord r(BarsWithCloses({1, 2}));
  EXPECT_EQ(0, r.Constant(49.5f).Call("HOL"));
  EXPECT_SAME_BITS(r.Out(), {U, 4.5f});

  // Slot 0 is HINVAR's alone: a reader refuses it even once it is written.
  TestRecord h(BarsWithCloses({1, 2}));
  EXPECT_EQ(-1, h.Series(0, {1, 9}).Param2(3).Param3(0).Call("HINVAR"));
  for (float slot : {0.0f, -1.0f, 50.0f, 1e9f, kNaN}) {
    for (const auto& s : kStoreExports) {
      EXPECT_EQ(-1, r.Constant(slot).Call(s.reader)) << s.reader << " " << slot;
      EXPECT_SAME_BITS(r.Out(), {U, U});
    }
  }
  for (int32_t count : {0, -3}) {
    EXPECT_EQ(0, r.WithBarCount(count).Constant(49).Call("HOL")) << count;
    EXPECT_SAME_BITS(r.Out(), {U, U});
    EXPECT_EQ(-1, r.Constant(50).Call("HOL")) << count;
  }
}

TEST(PriceStores, ShapesOfWritersAndReaders) {
  for (const auto& s : kStoreExports) {
    // A writer takes a constant slot and a value, no param3 (a broken shape:
    // hostile_records.cpp, for every entry); param4 is not looked at.
    TestRecord w4(BarsWithCloses({1, 2, 3}));
    EXPECT_EQ(0, w4.Constant(1).Param2(3).Param4(0).Call(s.writer));
    EXPECT_SAME_BITS(w4.Out(), {U, 3, U});

    // A reader takes a constant slot alone; param3 is not looked at.
    TestRecord r3(BarsWithCloses({1, 2, 3}));
    EXPECT_EQ(0, r3.Constant(1).Param3(1).Param4(1).Call(s.reader));
    EXPECT_SAME_BITS(r3.Out(), {U, U, 3});
  }
}

TEST(PriceStores, SeriesLastValueGoesToTheStoreItsCodePicks) {
  for (const auto& s : kStoreExports) {
    TestRecord r(BarsWithCloses({0, 0, 0, 0, 0}));
    const float last = 5.0f + s.store_code;
    EXPECT_EQ(
        -1, r.Series(0, {1, 2, 3, 4, last}).Param2(s.store_code + 0.9f).Param3(2.5f).Call("HINVAR"))
        << s.writer;
    EXPECT_SAME_BITS(r.Out(), {U, U, last, U, U});
    EXPECT_EQ(last, ReadSlot(s.reader, 2));
  }
  // The result is one less than where the series starts; the value is the
  // last element even where the series has no valid element.
  struct Case {
    int32_t start;
    int32_t expected;
  };
  for (const Case c : {Case{2, 1}, Case{4, 3}, Case{5, 4}, Case{9, 8}}) {
    TestRecord r(BarsWithCloses({0, 0, 0, 0, 0}));
    EXPECT_EQ(c.expected,
              r.Series(c.start, {1, 2, 3, 4, 15.0f + c.start}).Param2(4).Param3(3).Call("HINVAR"))
        << c.start;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, 15.0f + c.start, U});
    EXPECT_EQ(15.0f + c.start, ReadSlot("HOC", 3));
  }
}

TEST(PriceStores, SeriesLastValueWithoutAStoreOrBeyondTheBars) {
  for (const auto& s : kStoreExports) WriteSlot(s.writer, 4, 3);
  const std::vector<float> before = EveryReadableSlot();

  // Store codes 6 and up write the element and no store.
  for (float code : {6.0f, 99.0f, 1e9f}) {
    TestRecord r(BarsWithCloses({0, 0, 0, 0, 0}));
    EXPECT_EQ(-1, r.Series(0, {1, 2, 3, 4, 5}).Param2(code).Param3(4).Call("HINVAR")) << code;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, 5});
  }
  EXPECT_SAME_BITS(EveryReadableSlot(), before);

  // Slot 0 is accepted, and so is a slot beyond the bars: the store is
  // written and there is no element to write.
  TestRecord r(BarsWithCloses({0, 0, 0}));
  EXPECT_EQ(-1, r.Series(0, {1, 2, 3}).Param2(2).Param3(0).Call("HINVAR"));
  EXPECT_SAME_BITS(r.Out(), {3, U, U});
  EXPECT_EQ(-1, r.Series(0, {1, 2, 6}).Param2(2).Param3(49).Call("HINVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U});
  EXPECT_EQ(6, ReadSlot("HOH", 49));
}

TEST(PriceStores, SeriesLastValueRefusals) {
  for (const auto& s : kStoreExports) WriteSlot(s.writer, 4, 3);
  const std::vector<float> before = EveryReadableSlot();
  struct Case {
    const char* what;
    float code, slot;
    int32_t count;
  };
  const Case cases[] = {
      {"store code 0", 0, 4, 5},
      {"store code 0.9", 0.9f, 4, 5},
      {"store code -1", -1, 4, 5},
      {"store code NaN", kNaN, 4, 5},
      {"slot -1", 4, -1, 5},
      {"slot 50", 4, 50, 5},
      {"slot 1e10", 4, 1e10f, 5},
      {"no bars", 4, 4, 0},
      {"negative bar count", 4, 4, -2},
  };
  for (const Case& c : cases) {
    TestRecord r(BarsWithCloses({0, 0, 0, 0, 0}));
    r.WithBarCount(c.count);
    EXPECT_EQ(-1, r.Series(2, {9, 9, 9, 9, 9}).Param2(c.code).Param3(c.slot).Call("HINVAR"))
        << c.what;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
  }
  // Shape: param1 a series, param2 and param3 present, no param4.
  TestRecord r(BarsWithCloses({0, 0, 0, 0, 0}));
  EXPECT_EQ(-1, r.Constant(9).Param2(4).Param3(4).Call("HINVAR"));
  EXPECT_EQ(-1, r.Series(2, {9, 9, 9, 9, 9}).Param4(0).Call("HINVAR"));
  TestRecord no3(BarsWithCloses({0, 0, 0, 0, 0}));
  EXPECT_EQ(-1, no3.Series(2, {9, 9, 9, 9, 9}).Param2(4).Call("HINVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U});
  EXPECT_SAME_BITS(no3.Out(), {U, U, U, U, U});
  EXPECT_SAME_BITS(EveryReadableSlot(), before);
}

}  // namespace
}  // namespace velt::test
