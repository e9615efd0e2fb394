/*
 * Checks HINNVAR, HINCVAR and HDECVAR, which walk an input series and keep its last positive value
 * in a numbered slot. On later non-positive bars the first repeats that value, the second adds 1
 * per bar and the third takes 1 off. A slot outlives the call, the record and the security, so
 * tests set it through Hold or ClearHeld before they depend on it and read it back through
 * HeldValue. A call returns the start index of the series, or -1 when it is refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "stores/store_helpers.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Positive inputs stand at bars 0, 3 and 6; the 2 after the 3 shows that the latest one wins, not
// the largest. The closing 0 matters too: it meets a Y of 0 but not one of 100.
const std::vector<float> kSignal = {3, -1, 0, 2, 0, -5, 7, 0};
const char* const kHolds[] = {"HINNVAR", "HINCVAR", "HDECVAR"};

TestRecord SignalRecord() { return TestRecord(BarsWithCloses(std::vector<float>(8, 1.0f))); }

TEST(HoldRegisters, HoldCountUpOrCountDownFromTheLastPositiveValue) {
  struct Case {
    const char* name;
    std::vector<float> expected;
    float slot_after;
  };
  // HINCVAR goes 3, 0, 4: bar 1 shows 0 and takes no step, so bar 2 is 3 + 1 and not 3 + 2. The 2
  // at bar 3 then restarts the count, giving 3 and 4.
  const Case cases[] = {
      {"HINNVAR", {3, 0, 3, 2, 2, 2, 7, 7}, 7},
      {"HINCVAR", {3, 0, 4, 2, 3, 4, 7, 8}, 8},
      {"HDECVAR", {3, 0, 2, 2, 1, 0, 7, 6}, 6},
  };
  for (const Case& c : cases) {
    ClearHeld(4);
    TestRecord r = SignalRecord();
    EXPECT_EQ(0, r.Series(0, kSignal).Param2(100).Param3(4).Call(c.name)) << c.name;
    EXPECT_SAME_BITS(r.Out(), c.expected);
    EXPECT_EQ(c.slot_after, HeldValue(4)) << c.name;
  }
}

TEST(HoldRegisters, BarsZeroAndOneNeverShowTheHeldValue) {
  Hold(4, 7);
  // Bar 1 is the first walked bar here, and still shows 0.
  TestRecord r = SignalRecord();
  EXPECT_EQ(1, r.Series(1, kSignal).Param2(100).Param3(4).Call("HINNVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, 0, 7, 2, 2, 2, 7, 7});

  // From bar 2 on the first walked bar steps from what the slot held.
  for (const char* name : kHolds) {
    // Set again on each pass, because HINCVAR and HDECVAR leave their stepped value in the slot.
    Hold(5, 40);
    TestRecord s = SignalRecord();
    EXPECT_EQ(2, s.Series(2, kSignal).Param2(100).Param3(5).Call(name)) << name;
    const float first = std::string(name) == "HINNVAR"   ? 40
                        : std::string(name) == "HINCVAR" ? 41
                                                         : 39;
    EXPECT_EQ(first, s.Out()[2]) << name;
    EXPECT_TRUE(s.Untouched(0) && s.Untouched(1)) << name;
  }

  // A not-a-number input is not positive.
  TestRecord n(BarsWithCloses({1, 1, 1, 1}));
  EXPECT_EQ(0, n.Series(0, {3, kNaN, kNaN, 5}).Param2(100).Param3(6).Call("HINNVAR"));
  EXPECT_SAME_BITS(n.Out(), {3, 0, 3, 5});
}

TEST(HoldRegisters, TheSlotCarriesOverBetweenCallsFunctionsAndSecurities) {
  // The inputs before bar 3 are negative, so bar 2 shows the slot plus one step, which is 1 only
  // if the slot starts at 0.
  ClearHeld(7);
  TestRecord a(BarsWithCloses({1, 1, 1, 1}));
  a.WithCode("600000");
  EXPECT_EQ(0, a.Series(0, {-1, -2, -3, 4}).Param2(100).Param3(7).Call("HINCVAR"));
  EXPECT_SAME_BITS(a.Out(), {0, 0, 1, 4});

  TestRecord b(BarsWithCloses({9, 9, 9, 9}));
  b.WithCode("000001");
  // The 4 left by the first record steps to 5 at bar 2 and to 6 at bar 3.
  EXPECT_EQ(0, b.Series(0, {-1, -2, -3, -4}).Param2(100).Param3(7).Call("HINCVAR"));
  EXPECT_SAME_BITS(b.Out(), {0, 0, 5, 6});

  // The three functions share the bank.
  TestRecord c(BarsWithCloses({2, 2, 2}));
  c.AsIndex();
  EXPECT_EQ(0, c.Series(0, {0, 0, 0}).Param2(100).Param3(7).Call("HDECVAR"));
  EXPECT_SAME_BITS(c.Out(), {0, 0, 5});
  EXPECT_EQ(5, HeldValue(7));
  // Other slots are their own.
  Hold(8, 12);
  EXPECT_EQ(5, HeldValue(7));
  EXPECT_EQ(12, HeldValue(8));
}

TEST(HoldRegisters, TheLastElementIsZeroWhereTheLastInputMeetsY) {
  struct Case {
    float y;
    float last;
  };
  // Y is met within a tolerance: 6.99995 is about 0.00005 from 7 and counts, while 7.0001 is about
  // 0.0001 away and does not. A NaN Y is never met.
  const Case cases[] = {
      {7, 0},    {7.00001f, 0}, {6.99995f, 0}, {7.0001f, 7}, {7.5f, 7},
      {6.2f, 7}, {8, 7},        {6, 7},        {kNaN, 7},
  };
  for (const char* name : kHolds) {
    for (const Case& c : cases) {
      TestRecord r(BarsWithCloses({1, 1, 1}));
      EXPECT_EQ(0, r.Series(0, {1, 2, 7}).Param2(c.y).Param3(3).Call(name)) << name << " " << c.y;
      EXPECT_SAME_BITS(r.Out(), {1, 2, c.last});
      EXPECT_EQ(7, HeldValue(3)) << "the test changes the output alone";
    }
  }
  // It looks at the last input also when nothing is walked.
  for (int32_t start : {3, 10}) {
    TestRecord r(BarsWithCloses({1, 1, 1}));
    EXPECT_EQ(start, r.Series(start, {1, 2, 7}).Param2(7).Param3(3).Call("HINNVAR"));
    EXPECT_SAME_BITS(r.Out(), {U, U, 0});
    // The record keeps its series and slot, so only Y changes. With 8 the last input no longer
    // meets it and nothing is written.
    EXPECT_EQ(start, r.Param2(8).Call("HINNVAR"));
    EXPECT_SAME_BITS(r.Out(), {U, U, U});
  }
  // A held value at the last bar meets Y too.
  TestRecord h(BarsWithCloses({1, 1, 1}));
  // Bar 2 would show the held 3, but Y is compared with the input there, which is 0.
  EXPECT_EQ(0, h.Series(0, {3, 0, 0}).Param2(0).Param3(3).Call("HINNVAR"));
  EXPECT_SAME_BITS(h.Out(), {3, 0, 0});
}

TEST(HoldRegisters, SlotIsTheIntegerValueFromZeroTo49) {
  Hold(2, 21);
  Hold(0, 20);
  Hold(49, 29);
  // Fractions are cut off, so 2.9 is slot 2 and 49.9 is still slot 49. NaN lands on slot 0.
  EXPECT_EQ(21, HeldValue(2.9f));
  EXPECT_EQ(20, HeldValue(0.5f));
  EXPECT_EQ(20, HeldValue(kNaN));
  EXPECT_EQ(29, HeldValue(49.9f));
  for (float slot : {-1.0f, 50.0f, 1e10f, -1e10f}) {
    for (const char* name : kHolds) {
      TestRecord r = SignalRecord();
      // Y equals the last input here, so an untouched last element shows that a refused slot stops
      // the zeroing as well.
      EXPECT_EQ(-1, r.Series(0, kSignal).Param2(0).Param3(slot).Call(name)) << name << " " << slot;
      EXPECT_SAME_BITS(r.Out(), std::vector<float>(8, U));
    }
  }
  EXPECT_EQ(21, HeldValue(2));
  EXPECT_EQ(20, HeldValue(0));
  EXPECT_EQ(29, HeldValue(49));
}

TEST(HoldRegisters, ShapeAndNoBars) {
  Hold(4, 33);
  for (const char* name : kHolds) {
    TestRecord r = SignalRecord();
    EXPECT_EQ(-1, r.Constant(5).Param2(0).Param3(4).Call(name)) << name;
    // Param2 and param3 are still set from the call above, which leaves param4 as the reason for
    // the refusal.
    EXPECT_EQ(-1, r.Series(0, kSignal).Param4(0).Call(name));
    TestRecord no3 = SignalRecord();
    EXPECT_EQ(-1, no3.Series(0, kSignal).Param2(0).Call(name));
    TestRecord no2 = SignalRecord();
    EXPECT_EQ(-1, no2.Series(0, kSignal).Param3(4).Call(name));
    EXPECT_SAME_BITS(r.Out(), std::vector<float>(8, U));
    EXPECT_SAME_BITS(no3.Out(), std::vector<float>(8, U));
    EXPECT_SAME_BITS(no2.Out(), std::vector<float>(8, U));

    for (int32_t count : {0, -5}) {
      TestRecord e = SignalRecord();
      e.WithBarCount(count);
      EXPECT_EQ(3, e.Series(3, kSignal).Param2(0).Param3(4).Call(name)) << name << count;
      EXPECT_SAME_BITS(e.Out(), std::vector<float>(8, U));
    }
  }
  EXPECT_EQ(33, HeldValue(4));
}

TEST(HoldRegisters, StepsAreTakenInDoubleAndStoredAsFloat) {
  // 2^24 + 1 rounds back to 2^24: the held value stops rising.
  Hold(9, 16777216.0f);
  TestRecord r(BarsWithCloses({1, 1, 1, 1}));
  EXPECT_EQ(3, r.Series(3, {0, 0, 0, 0}).Param2(-1).Param3(9).Call("HINCVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, 16777216.0f});
  // 0.1 held, stepped down once: the float nearest -0.9 + the error of 0.1f.
  Hold(9, 0.1f);
  // Bars 2 and 3 take one step each, and the slot goes on below zero. The second step starts from
  // the value already rounded to float, so the expected values round after each step too.
  EXPECT_EQ(2, r.Series(2, {0, 0, 0, 0}).Call("HDECVAR"));
  const float once = static_cast<float>(static_cast<double>(0.1f) - 1.0);
  const float twice = static_cast<float>(static_cast<double>(once) - 1.0);
  EXPECT_SAME_BITS(r.Out(), {U, U, once, twice});
  EXPECT_EQ(twice, HeldValue(9));
}

}  // namespace
}  // namespace velt::test
