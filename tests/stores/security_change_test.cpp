/*
 * Checks HBH, which remembers one security code across calls and records. Mode 1 compares the
 * record's code with the remembered one, fills every bar with 1 if they differ or 0 if they match,
 * and then remembers the new code. Mode 2 only reports the remembered code, from bar 1 on, and
 * returns 1. Tests therefore seed the memory with a mode-1 call and look at it through Remembered.
 */
#include <gtest/gtest.h>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;

TestRecord Security(const char* code, int bars = 4) {
  TestRecord r(BarsWithCloses(std::vector<float>(bars, 1.0f)));
  r.WithCode(code);
  return r;
}

TestRecord Index(int bars = 4) {
  TestRecord r(BarsWithCloses(std::vector<float>(bars, 1.0f)));
  r.AsIndex();
  return r;
}

// The last mode-1 change seen, as mode 2 reports it.
float Remembered() {
  // Two bars are needed because mode 2 leaves bar 0 unwritten. Mode 2 does not store the caller's
  // code, so asking as 999 does not disturb what is remembered.
  TestRecord r = Security("999", 2);
  EXPECT_EQ(1, r.Constant(2).Call("HBH"));
  return r.Out()[1];
}

// These two rely on a fresh load of the library, as every case gets under
// CTest: the remembered code starts at 0.
TEST(SecurityChange, FlagsAChangeOnceAndRemembersTheCode) {
  TestRecord a = Security("600000");
  EXPECT_EQ(0, a.Constant(1).Call("HBH"));
  EXPECT_SAME_BITS(a.Out(), {1, 1, 1, 1});
  EXPECT_EQ(0, a.Call("HBH"));
  EXPECT_SAME_BITS(a.Out(), {0, 0, 0, 0});

  // Asking in mode 2 first must not use up the change: the mode-1 call that follows still flags
  // it.
  TestRecord b = Security("000001");
  EXPECT_EQ(1, b.Constant(2).Call("HBH"));
  EXPECT_SAME_BITS(b.Out(), {U, 600000, 600000, 600000});
  EXPECT_EQ(0, b.Constant(1).Call("HBH"));
  EXPECT_SAME_BITS(b.Out(), {1, 1, 1, 1});
  EXPECT_EQ(1, b.Constant(2).Call("HBH"));
  EXPECT_SAME_BITS(b.Out(), {U, 1, 1, 1});
}

TEST(SecurityChange, AnIndexIsCodeZero) {
  // An index counts as code 0, which equals the value at load, so even the first call sees no
  // change.
  TestRecord i = Index();
  i.WithNullCode();
  EXPECT_EQ(0, i.Constant(1).Call("HBH"));
  EXPECT_SAME_BITS(i.Out(), {0, 0, 0, 0});
  TestRecord a = Security("600000");
  EXPECT_EQ(0, a.Constant(1).Call("HBH"));
  EXPECT_SAME_BITS(a.Out(), {1, 1, 1, 1});
  // An index's code text is not read.
  i.WithCode("600000");
  EXPECT_EQ(0, i.Call("HBH"));
  EXPECT_SAME_BITS(i.Out(), {1, 1, 1, 1});
  EXPECT_EQ(0, Remembered());
}

TEST(SecurityChange, CodesAreReadAsIntegers) {
  struct Case {
    const char* text;
    float code;
  };
  // Leading blanks and zeros are skipped and reading stops at the first non-digit. 16777217 comes
  // back as 16777216 because the output is a float, which cannot hold 2^24 + 1.
  const Case cases[] = {
      {"000001", 1}, {" 12ab", 12},          {"", 0},
      {"-42", -42},  {"16777217", 16777216}, {"0600000", 600000},
  };
  for (const Case& c : cases) {
    // Seeding with 7, a code no case uses, makes each case a change, including the empty text that
    // reads as 0.
    Security("7").Constant(1).Call("HBH");
    TestRecord r = Security(c.text);
    EXPECT_EQ(0, r.Constant(1).Call("HBH")) << c.text;
    EXPECT_SAME_BITS(r.Out(), {1, 1, 1, 1});
    EXPECT_EQ(c.code, Remembered()) << c.text;
  }
  // Same integer code, other text: no change.
  Security("600000").Constant(1).Call("HBH");
  TestRecord same = Security("0600000x");
  EXPECT_EQ(0, same.Constant(1).Call("HBH"));
  EXPECT_SAME_BITS(same.Out(), {0, 0, 0, 0});
}

TEST(SecurityChange, ModesAndRefusals) {
  Security("321").Constant(1).Call("HBH");
  TestRecord r = Security("654");
  for (float mode : {3.0f, 0.0f, 0.9f, -1.0f, -2.0f, 1e9f}) {
    EXPECT_EQ(-1, r.Constant(mode).Call("HBH")) << mode;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U});
  }
  EXPECT_EQ(-1, r.Series(0, {1, 1, 1, 1}).Call("HBH"));
  EXPECT_EQ(-1, r.Constant(1).Param2(1).Call("HBH"));
  // Param2 is still set from the line above, so mode 2 is refused for it too.
  EXPECT_EQ(-1, r.Constant(2).Call("HBH"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U});
  TestRecord no1 = Security("654");
  EXPECT_EQ(-1, no1.Call("HBH"));
  EXPECT_EQ(321, Remembered()) << "a refused call remembers nothing";

  TestRecord m = Security("654");
  EXPECT_EQ(0, m.Constant(1.7f).Param3(1).Param4(1).Call("HBH"));
  EXPECT_SAME_BITS(m.Out(), {1, 1, 1, 1});
  EXPECT_EQ(1, m.Constant(2.9f).Call("HBH"));
  EXPECT_SAME_BITS(m.Out(), {U, 654, 654, 654});
}

TEST(SecurityChange, FewOrNoBars) {
  Security("5").Constant(1).Call("HBH");
  TestRecord one = Security("5", 1);
  EXPECT_EQ(1, one.Constant(2).Call("HBH"));
  EXPECT_SAME_BITS(one.Out(), {U});
  // With no bars the flag is not written, but the change is still seen.
  for (int32_t count : {0, -3}) {
    // Each pass needs a code of its own; the final 456 then shows that the pass with a negative
    // count was remembered.
    TestRecord none = Security(count == 0 ? "123" : "456", 2);
    none.WithBarCount(count);
    EXPECT_EQ(0, none.Constant(1).Call("HBH")) << count;
    EXPECT_SAME_BITS(none.Out(), {U, U});
    EXPECT_EQ(1, none.Constant(2).Call("HBH"));
    EXPECT_SAME_BITS(none.Out(), {U, U});
  }
  EXPECT_EQ(456, Remembered());
}

}  // namespace
}  // namespace velt::test
