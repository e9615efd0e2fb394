#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ExtremeMarkers, MarksBarsBelowALaterHigh) {
  const struct {
    std::vector<float> closes;
    std::vector<float> hv, hv1;
  } cases[] = {
      {{5, 3, 6, 4}, {1, 1, 0, 1}, {U, 1, 0, 0}},
      {{1, 2, 3, 4}, {1, 1, 1, 1}, {U, 1, 1, 0}},
      {{4, 3, 2, 1}, {0, 0, 0, 1}, {U, 0, 0, 0}},
      {{4, 4}, {0, 1}, {U, 0}},
      {{7}, {1}, {0}},
      {{1, 2, 3, 2}, {1, 1, 0, 1}, {U, 1, 0, 0}},
      // A NaN is not below the running high, so it becomes it; nothing is
      // below a NaN, so the next bar takes it back.
      {{1, kNaN, 3, 2}, {0, 0, 0, 1}, {U, 0, 0, 0}},
      {{2, 1, kNaN}, {0, 0, 1}, {U, 0, 0}},
      {{-kInf, kInf, 1}, {1, 0, 1}, {U, 0, 0}},
      // -0 is not below +0.
      {{-0.0f, 0.0f}, {0, 1}, {U, 0}},
  };
  for (const auto& c : cases) {
    TestRecord hv(BarsWithCloses(c.closes)), hv1(BarsWithCloses(c.closes));
    EXPECT_EQ(0, hv.Constant(0.0f).Call("HV"));
    EXPECT_SAME_BITS(hv.Out(), c.hv) << "HV, bars " << c.closes.size();
    EXPECT_EQ(0, hv1.Constant(0.0f).Call("HV1"));
    EXPECT_SAME_BITS(hv1.Out(), c.hv1) << "HV1, bars " << c.closes.size();
  }
}

// Six bars on which every price and every extended word gives markers of its
// own: the field with pattern p is 0 (marked) at bar i = 1 ... 4 where bit
// i - 1 of p is set, else 10 like the last bar (a tie, not marked).
struct Fixture {
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;
};
float PatternValue(int p, int i) {
  if (i == 0) return p % 3 == 0 ? 0.0f : 10.0f;
  if (i == 5) return 10.0f;
  return (p >> (i - 1)) & 1 ? 0.0f : 10.0f;
}
Fixture MixedFixture() {
  Fixture f;
  for (int i = 0; i < 6; ++i) {
    // close 0, open 13, high 14, low 15, extended word w: w + 1.
    f.bars.push_back(
        MakeBar(PatternValue(13, i), PatternValue(14, i), PatternValue(15, i), PatternValue(0, i)));
    ExtBar e{};
    for (int w = 0; w < 12; ++w) e.word[w] = PatternValue(w + 1, i);
    f.ext.push_back(e);
  }
  return f;
}

TEST(ExtremeMarkers, CodeChoosesTheField) {
  const Fixture f = MixedFixture();
  auto bar_field = [&](float Bar::*m) {
    std::vector<float> v;
    for (const Bar& b : f.bars) v.push_back(b.*m);
    return v;
  };
  auto ext_word = [&](int w) {
    std::vector<float> v;
    for (const ExtBar& e : f.ext) v.push_back(e.word[w]);
    return v;
  };
  const struct {
    const char* name;
    float param;
    std::vector<float> field;
  } cases[] = {
      {"HV", 0.0f, bar_field(&Bar::close)},
      {"HV", 4.0f, bar_field(&Bar::close)},
      {"HV", 6.0f, bar_field(&Bar::close)},
      {"HV", 1e9f, bar_field(&Bar::close)},
      {"HV", 1.0f, bar_field(&Bar::open)},
      {"HV", 2.0f, bar_field(&Bar::high)},
      {"HV", 3.5f, bar_field(&Bar::low)},
      {"HV1", 0.0f, bar_field(&Bar::close)},
      {"HV1", 4.0f, bar_field(&Bar::close)},
      {"HV1", 1.0f, bar_field(&Bar::open)},
      {"HV1", 2.0f, bar_field(&Bar::high)},
      {"HV1", 3.0f, bar_field(&Bar::low)},
      // The extended words from +4 on: each code four bytes past the plain set.
      {"HV1", 5.0f, ext_word(1)},
      {"HV1", 6.0f, ext_word(2)},
      {"HV1", 7.0f, ext_word(3)},
      {"HV1", 8.0f, ext_word(7)},
      {"HV1", 9.0f, ext_word(8)},
      {"HV1", 10.0f, ext_word(9)},
      {"HV1", 12.0f, ext_word(9)},
      {"HV1", 1e9f, ext_word(9)},
  };
  for (const auto& c : cases) {
    TestRecord r(f.bars);
    r.WithExtBars(f.ext);
    EXPECT_EQ(0, r.Constant(c.param).Call(c.name)) << c.name << " " << c.param;
    TestRecord reference(BarsWithCloses(c.field));
    reference.Constant(0.0f).Call(c.name);
    EXPECT_SAME_BITS(r.Out(), reference.Out()) << c.name << " " << c.param;
  }
}

TEST(ExtremeMarkers, NoBarsAndRefusals) {
  for (const char* name : {"HV", "HV1"}) {
    TestRecord none(BarsWithCloses({}));
    EXPECT_EQ(0, none.Constant(0.0f).Call(name)) << name;
    TestRecord negative(BarsWithCloses({1, 2}));
    EXPECT_EQ(0, negative.WithBarCount(-2).Constant(0.0f).Call(name)) << name;
    EXPECT_SAME_BITS(negative.Out(), {U, U}) << name;

    // (A broken shape: hostile_records.cpp, for every entry.)
    TestRecord r(BarsWithCloses({5, 3, 6}));
    EXPECT_EQ(-1, r.Constant(-1.0f).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U, U, U}) << name;
    EXPECT_EQ(4, r.Constant(5.0f).CallPrev(name)) << name;
  }
}

}  // namespace
}  // namespace velt::test
