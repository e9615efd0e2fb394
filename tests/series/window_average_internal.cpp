// The faster window averages against the literal algorithm, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "series/moving_average.h"
#include "series/window_average.h"
#include "support/nan_payloads.h"
#include "support/test_record.h"

namespace velt {
namespace {

using test::Bits;
using test::kUntouched;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

FloatColumn Column(const std::vector<float>& v) {
  return {reinterpret_cast<const unsigned char*>(v.data()), sizeof(float)};
}

struct Series {
  std::string name;
  std::vector<float> values;
};

// Prices in cents around 10, a random walk as a host would store it.
std::vector<float> Prices(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> step(-3, 3);
  std::vector<float> v;
  int cents = 1000;
  for (int i = 0; i < count; ++i) {
    cents = std::max(1, cents + step(rng));
    v.push_back(static_cast<float>(cents) / 100.0f);
  }
  return v;
}

template <typename Pick>
std::vector<float> Generate(int count, Pick pick) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(pick(i));
  return v;
}

std::vector<Series> AllSeries() {
  constexpr int kCount = 700;  // more than two blocks of lanes
  std::mt19937 rng(20240607);
  auto uniform = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<Series> all;
  all.push_back({"prices", Prices(rng, kCount)});
  all.push_back({"integers", Generate(kCount, [&](int) {
                   return static_cast<float>(uniform(2000001) - 1000000);
                 })});
  all.push_back({"constant", std::vector<float>(kCount, 3.3f)});
  const float ties[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f};
  all.push_back({"ties and signed zeros", Generate(kCount, [&](int) { return ties[uniform(6)]; })});
  all.push_back({"negative zeros", std::vector<float>(kCount, -0.0f)});
  // Sums of eight or more of these need 54 bits: the literal loop rounds.
  const float wide[] = {1125899906842624.0f, -1125899906842624.0f, 1.0f, 3.0f};  // 2^50
  all.push_back({"at the double bound", Generate(kCount, [&](int) { return wide[uniform(4)]; })});
  // Window sums of these pass 2^24 in single precision.
  const float single[] = {16777216.0f, 1.0f, 3.0f, 4096.0f};
  all.push_back({"at the single bound", Generate(kCount, [&](int) { return single[uniform(4)]; })});
  const float tiny = std::numeric_limits<float>::denorm_min();
  all.push_back({"subnormals", Generate(kCount, [&](int) {
                   return static_cast<float>(uniform(2001) - 1000) * tiny *
                          (uniform(2) ? 1.0f : 4e6f);
                 })});
  all.push_back({"magnitudes 1e-30 to 1e30", Generate(kCount, [&](int) {
                   float v = 1.0f;
                   const int e = uniform(61) - 30;
                   for (int k = 0; k < (e < 0 ? -e : e); ++k) v = e < 0 ? v / 10.0f : v * 10.0f;
                   return (uniform(2) ? v : -v) *
                          (1.0f + static_cast<float>(uniform(1000)) / 1000.0f);
                 })});
  all.push_back({"cancelling extremes", Generate(kCount, [&](int) {
                   const float v[] = {1e30f, -1e30f, 1.0f, 3e-7f, 3.4e38f, -3.4e38f};
                   return v[uniform(6)];
                 })});
  // Units that get finer, and sums that get wider than 2^51 units, in a
  // later block of windows than the first.
  all.push_back({"integers, then halves", Generate(kCount, [&](int i) {
                   return static_cast<float>(uniform(2001) - 1000) + (i >= 400 ? 0.5f : 0.0f);
                 })});
  all.push_back({"small, then near 2^44", Generate(kCount, [&](int i) {
                   const float k = static_cast<float>(uniform(2001) - 1000);
                   return i >= 500 ? 17592186044416.0f + k * 2097152.0f : k;  // 2^44 + k * 2^21
                 })});
  std::vector<float> nan = Prices(rng, kCount);
  for (int i = 0; i < kCount; i += 97) nan[i] = kNaN;
  all.push_back({"NaN", nan});
  // Windows that hold two or more NaNs, and NaNs with infinities of both
  // signs: which NaN the output carries depends on the order of the sums.
  all.push_back({"NaN payloads and infinities", test::ScatteredNaNs(kCount, 41)});
  std::vector<float> inf = Prices(rng, kCount);
  for (int i = 3; i < kCount; i += 41) inf[i] = (i / 41) % 2 ? kInf : -kInf;
  all.push_back({"infinities", inf});
  return all;
}

// 1 followed by `count` copies of v.
std::vector<float> UnitThen(int count, float v) {
  std::vector<float> values(count + 1, v);
  values[0] = 1.0f;
  return values;
}

// A kernel on one way of the processor's: false when it declines the case
// (the sliding sum where it is not exact from the first window on, or a
// way this processor lacks); its output is then not compared.
struct Kernel {
  const char* name;
  bool sliding;  // else the ordered sums
  CpuWay way;
};

const Kernel kKernels[] = {
    {"sliding, baseline", true, CpuWay::Baseline}, {"sliding, avx2", true, CpuWay::Avx2},
    {"sliding, avx512", true, CpuWay::Avx512},     {"ordered, baseline", false, CpuWay::Baseline},
    {"ordered, avx2", false, CpuWay::Avx2},
};

bool Runs(const Kernel& k, FloatColumn c, WindowRange w, SumPrecision p, float* out) {
  if (k.way > Cpu().way) return false;
  if (!k.sliding) {
    OrderedWindowAverages(c, w, p, out, k.way);
    return true;
  }
  // The sliding sum as far as it goes, the literal algorithm after that.
  const SlidingStop s = SlidingWindowAverages(c, w, p, out, k.way);
  if (s.written < w.count) LiteralWindowAverages(c, {s.written, w.count, w.n}, p, out);
  return s.written > w.first;
}

void ExpectSameBits(const std::vector<float>& expected, const std::vector<float>& actual,
                    const std::string& what) {
  EXPECT_TRUE(test::SameBits(actual, expected)) << what;
}

TEST(WindowAverages, EveryPathGivesTheLiteralBits) {
  const std::vector<Series> all = AllSeries();
  int sliding_taken = 0;
  for (const Series& s : all) {
    const int32_t count = static_cast<int32_t>(s.values.size());
    for (SumPrecision p : {SumPrecision::Double, SumPrecision::Single}) {
      for (int32_t n :
           {1, 2, 3, 4, 5, 7, 8, 16, 17, 31, 250, 256, 257, 600, count - 1, count, count + 1}) {
        // Windows from the start, and from a series that starts at bar 37.
        for (int32_t start : {0, 37}) {
          const WindowRange w = {start + n - 1, count, n};
          std::vector<float> literal(count, kUntouched);
          LiteralWindowAverages(Column(s.values), w, p, literal.data());
          for (const Kernel& k : kKernels) {
            std::vector<float> out(count, kUntouched);
            if (!Runs(k, Column(s.values), w, p, out.data())) continue;
            if (&k == &kKernels[0]) ++sliding_taken;
            ExpectSameBits(literal, out,
                           s.name + ", n " + std::to_string(n) + ", from " + std::to_string(start) +
                               (p == SumPrecision::Double ? ", double, " : ", single, ") + k.name);
          }
        }
      }
    }
  }
  EXPECT_GT(sliding_taken, 0);
}

// The averages read a price field through the bars' stride, in every entry.
TEST(WindowAverages, TheEntriesMatchTheirLiteralReference) {
  std::mt19937 rng(7);
  const int kCount = 600;
  std::vector<float> closes = Prices(rng, kCount), series = Prices(rng, kCount);
  std::vector<Bar> bars;
  for (int i = 0; i < kCount; ++i) {
    const float c = closes[i];
    bars.push_back(test::MakeBar(c - 0.03f, c + 0.05f, c - 0.07f, c, 1e5f, 1e6f, i * 86400));
  }
  std::vector<Bar> with_nan = bars;
  for (int i = 5; i < kCount; i += 111) with_nan[i].open = with_nan[i].close = kNaN;
  std::vector<float> series_with_nan = series;
  series_with_nan[300] = kNaN;

  struct Case {
    const char* name;
    int32_t (*literal)(const CalcRecord&);
    test::TestRecord record;
  };
  std::vector<Case> cases;
  for (const std::vector<Bar>* b : {&bars, &with_nan}) {
    for (float n : {1.0f, 5.0f, 20.0f, 250.0f}) {
      cases.push_back({"MYMACLOSE", CloseAverageLiteral, test::TestRecord(*b).Constant(n)});
      cases.push_back(
          {"HA", CloseAverageOfHundredMinusLiteral, test::TestRecord(*b).Constant(100.0f - n)});
      cases.push_back({"MYMAVAR", CloseAverageFromSeriesStartLiteral,
                       test::TestRecord(*b).Series(11, series).Param2(n)});
      cases.push_back(
          {"MYMVAR", SeriesAverageLiteral,
           test::TestRecord(*b).Series(11, b == &bars ? series : series_with_nan).Param2(n)});
      std::vector<float> window(kCount, 0.0f);
      window.back() = n;
      for (float code : {1.0f, 2.0f, 3.0f, 4.0f}) {
        cases.push_back(
            {"HMAVAR", FieldAverageLiteral, test::TestRecord(*b).Series(0, window).Param2(code)});
      }
    }
  }
  for (Case& c : cases) {
    const int32_t result = c.record.Call(c.name);
    CalcRecord literal = c.record.Record();
    std::vector<float> out(kCount, kUntouched);
    literal.result = out.data();
    EXPECT_EQ(c.literal(literal), result) << c.name;
    ExpectSameBits(out, c.record.Out(), c.name);
  }
}

// Values just under, at and just over each power of two the sliding sum
// relies on, and between: a value of at most 2^51 units, window sums below
// 2^53 (2^24 in single precision), and sums of at most 2^51 units taken as
// narrow; on every way of the sliding sum and of the ordered sums, each
// held against the literal bits.
TEST(WindowAverages, EveryWayGivesTheLiteralBitsAtTheBoundsOfTheSlidingSum) {
  const float k2to27 = 134217728.0f, k2to28 = 268435456.0f, k2to29 = 536870912.0f;
  const float k2to48 = 281474976710656.0f, k2to50 = 1125899906842624.0f;
  const float k2to51 = 2 * k2to50, k2to52 = 4 * k2to50;
  // A unit (so that E = 0) among values of magnitude v, of both signs.
  const auto unitAmong = [](float v, int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
      values.push_back(i % 5 == 0 ? 1.0f : (i % 3 == 0 ? -v : v));
    }
    return values;
  };
  // Small integers for two blocks of windows, then values near v.
  const auto thenNear = [](float v) {
    std::vector<float> values;
    for (int i = 0; i < 400; ++i) {
      values.push_back(i < 260 ? static_cast<float>(i % 7) - 3.0f : v + static_cast<float>(i % 3));
    }
    return values;
  };
  const std::vector<int32_t> narrowWindows = {7, 8, 9, 12, 15, 16, 17, 31, 32, 33};
  const struct {
    const char* what;
    std::vector<float> values;
    std::vector<int32_t> windows;
    SumPrecision precision;
  } cases[] = {
      {"a value just under 2^51 units",
       unitAmong(k2to51 - k2to27, 40),
       {1, 2, 3},
       SumPrecision::Double},
      {"a value of 2^51 units", unitAmong(k2to51, 40), {1, 2, 3}, SumPrecision::Double},
      {"a value just over 2^51 units",
       unitAmong(k2to51 + k2to28, 40),
       {1, 2, 3},
       SumPrecision::Double},
      {"a value of 3 * 2^50 units", unitAmong(3 * k2to50, 40), {1, 2, 3}, SumPrecision::Double},
      {"a value just under 2^52 units",
       unitAmong(k2to52 - k2to28, 40),
       {1, 2, 3},
       SumPrecision::Double},
      {"a value of 2^52 units", unitAmong(k2to52, 40), {1, 2, 3}, SumPrecision::Double},
      {"a value just over 2^52 units",
       unitAmong(k2to52 + k2to29, 40),
       {1, 2, 3},
       SumPrecision::Double},
      // Window sums of n * 2^48 units: narrow up to n = 8, then exact in
      // double up to n = 31.
      {"sums about 2^51, 2^52 and 2^53 units", UnitThen(80, k2to48), narrowWindows,
       SumPrecision::Double},
      {"sums of both signs about 2^51 to 2^53 units", unitAmong(k2to48, 80), narrowWindows,
       SumPrecision::Double},
      // Narrow sums for the first blocks, then a block whose values widen them.
      {"narrow sums, then wider ones", thenNear(k2to48), narrowWindows, SumPrecision::Double},
      {"sums about 2^24 units in single",
       UnitThen(1100, 16384.0f),
       {1023, 1024, 1025},
       SumPrecision::Single},
      {"a value about 2^23 units in single",
       unitAmong(8388607.0f, 40),
       {1, 2, 3},
       SumPrecision::Single},
      {"a value of 2^23 units in single",
       unitAmong(8388608.0f, 40),
       {1, 2, 3},
       SumPrecision::Single},
  };
  for (const auto& c : cases) {
    const auto count = static_cast<int32_t>(c.values.size());
    for (int32_t n : c.windows) {
      const WindowRange w = {n - 1, count, n};
      std::vector<float> literal(count, kUntouched);
      LiteralWindowAverages(Column(c.values), w, c.precision, literal.data());
      for (const Kernel& k : kKernels) {
        std::vector<float> out(count, kUntouched);
        if (k.way > Cpu().way) continue;
        Runs(k, Column(c.values), w, c.precision, out.data());
        ExpectSameBits(literal, out,
                       std::string(c.what) + ", n " + std::to_string(n) + ", " + k.name);
      }
    }
  }
}

// Where the sliding sum is taken: it must stop on every series on which a
// literal addition could round, and it should take the common ones.
TEST(WindowAverages, TheSlidingSumIsTakenExactlyWhereNoAdditionRounds) {
  const float k2to50 = 1125899906842624.0f, k2to51 = 2251799813685248.0f;
  const float k2to52 = 4503599627370496.0f;
  std::mt19937 rng(3);
  const struct {
    const char* what;
    std::vector<float> values;
    int32_t n;
    SumPrecision precision;
    bool taken;
  } cases[] = {
      {"prices", Prices(rng, 300), 250, SumPrecision::Double, true},
      {"zeros of both signs", {0.0f, -0.0f, -0.0f, 0.0f}, 2, SumPrecision::Double, true},
      {"a NaN", {1.0f, kNaN, 2.0f}, 1, SumPrecision::Double, false},
      {"an infinity", {1.0f, 2.0f, -kInf}, 2, SumPrecision::Double, false},
      // Seven values of 2^50 sum below 2^53 with a unit step; eight do not.
      {"2^50 by 7",
       {1.0f, k2to50, k2to50, k2to50, k2to50, k2to50, k2to50, k2to50},
       7,
       SumPrecision::Double,
       true},
      {"2^50 by 8",
       {1.0f, k2to50, k2to50, k2to50, k2to50, k2to50, k2to50, k2to50},
       8,
       SumPrecision::Double,
       false},
      {"2^50 by 9", UnitThen(9, k2to50), 9, SumPrecision::Double, false},
      // A single value, but the step between neighbours must be exact too.
      {"2^51 alone", {1.0f, k2to51}, 1, SumPrecision::Double, true},
      {"just over 2^51 alone", {1.0f, k2to51 + 268435456.0f}, 1, SumPrecision::Double, false},
      {"3 * 2^50 alone", {1.0f, 1.5f * k2to51}, 1, SumPrecision::Double, false},
      {"2^52 alone", {1.0f, k2to52}, 1, SumPrecision::Double, false},
      // In single precision: 1023 values of 2^14 (and a unit) stay below 2^24.
      {"2^14 by 1023 in single", UnitThen(1022, 16384.0f), 1023, SumPrecision::Single, true},
      {"2^14 by 1024 in single", UnitThen(1023, 16384.0f), 1024, SumPrecision::Single, false},
      {"2^14 by 1025 in single", UnitThen(1024, 16384.0f), 1025, SumPrecision::Single, false},
      {"a tiny and a large value", {1e-30f, 1e10f}, 2, SumPrecision::Double, false},
  };
  for (const auto& c : cases) {
    const int32_t count = static_cast<int32_t>(c.values.size());
    for (const CpuWay way : {CpuWay::Baseline, CpuWay::Avx2, CpuWay::Avx512}) {
      if (way > Cpu().way) continue;
      std::vector<float> out(count, kUntouched);
      const SlidingStop s = SlidingWindowAverages(Column(c.values), {c.n - 1, count, c.n},
                                                  c.precision, out.data(), way);
      EXPECT_EQ(c.taken, s.written == count) << c.what << ", way " << static_cast<int>(way);
    }
  }
}

}  // namespace
}  // namespace velt
