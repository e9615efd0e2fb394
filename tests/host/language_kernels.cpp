// The series operations' windowed kernels against the literal reading of
// each: every window summed afresh in double from its oldest bar, every
// extreme and count found by looking at each bar of the window, the bars
// since a condition by looking back bar by bar. The kernels slide
// where that gives the same bits; these series cross the points where they
// must not (values too far apart in magnitude for exact double sums, NaNs,
// infinities, blanks, signed zeros) and windows from 1 to past the bar count.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/core/text.h"
#include "host/language/operations.h"

namespace velt::host {
namespace {

bool Blank(float v) { return std::bit_cast<uint32_t>(v) == kUntouchedBits; }

std::vector<float> LiteralSum(const std::vector<float>& x, size_t n) {
  std::vector<float> out(x.size(), UntouchedMarker());
  for (size_t i = n - 1; i < x.size(); ++i) {
    double s = 0.0;
    bool blank = false;
    for (size_t j = i + 1 - n; j <= i; ++j) {
      blank = blank || Blank(x[j]);
      s = std::isnan(s) ? s : s + x[j];  // the sum's own NaN before a later one
    }
    if (!blank) out[i] = static_cast<float>(s);
  }
  return out;
}

// The highest (or lowest), +0 above -0; a NaN in the window gives the newest.
std::vector<float> LiteralExtreme(const std::vector<float>& x, size_t n, bool highest) {
  std::vector<float> out(x.size(), UntouchedMarker());
  for (size_t i = n - 1; i < x.size(); ++i) {
    bool blank = false, has_nan = false;
    float best = 0.0f, nan = 0.0f;
    bool any = false;
    for (size_t j = i + 1 - n; j <= i; ++j) {
      if (Blank(x[j])) {
        blank = true;
      } else if (std::isnan(x[j])) {
        has_nan = true;
        nan = x[j];
      } else if (!any || (highest ? (x[j] > best || (x[j] == best && !std::signbit(x[j])))
                                  : (x[j] < best || (x[j] == best && std::signbit(x[j]))))) {
        best = x[j];
        any = true;
      }
    }
    if (!blank) out[i] = has_nan ? nan : best;
  }
  return out;
}

bool Holds(float v) { return v != 0.0f && !std::isnan(v); }

// On how many of the window's bars the value is neither 0 nor NaN.
std::vector<float> LiteralHeld(const std::vector<float>& x, size_t n) {
  std::vector<float> out(x.size(), UntouchedMarker());
  for (size_t i = n - 1; i < x.size(); ++i) {
    int trues = 0;
    bool blank = false;
    for (size_t j = i + 1 - n; j <= i; ++j) {
      blank = blank || Blank(x[j]);
      trues += Holds(x[j]) ? 1 : 0;
    }
    if (!blank) out[i] = static_cast<float>(trues);
  }
  return out;
}

// Bars since the value last held, looking back from each bar.
std::vector<float> LiteralSince(const std::vector<float>& x) {
  std::vector<float> out(x.size(), UntouchedMarker());
  for (size_t i = 0; i < x.size(); ++i) {
    if (Blank(x[i])) continue;
    for (size_t j = i + 1; j-- > 0;) {
      if (Holds(x[j])) {
        out[i] = static_cast<float>(i - j);
        break;
      }
    }
  }
  return out;
}

// From the first value on, one double added bar by bar, blank from the next
// blank on.
std::vector<float> LiteralTotal(const std::vector<float>& x) {
  std::vector<float> out(x.size(), UntouchedMarker());
  size_t i = 0;
  while (i < x.size() && Blank(x[i])) ++i;
  double s = 0.0;
  for (; i < x.size() && !Blank(x[i]); ++i) {
    s = std::isnan(s) ? s : s + x[i];
    out[i] = static_cast<float>(s);
    if (Blank(out[i])) out[i] = std::bit_cast<float>(0x7FC00000u);
  }
  return out;
}

std::vector<float> Kernel(SeriesOp op, const std::vector<float>& x, size_t n) {
  std::vector<float> out(x.size());
  const float* in[1] = {x.data()};
  OperationKernel(op, in, static_cast<int32_t>(n), out.data(), x.size());
  return out;
}

void ExpectSameBits(const std::vector<float>& want, const std::vector<float>& got,
                    const std::string& what) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(want[i]), std::bit_cast<uint32_t>(got[i]))
        << what << ", bar " << i << ": " << want[i] << " (0x" << std::hex
        << std::bit_cast<uint32_t>(want[i]) << ") wanted, " << got[i] << " (0x"
        << std::bit_cast<uint32_t>(got[i]) << std::dec << ") given";
  }
}

struct SeriesCase {
  const char* name;
  std::vector<float> (*make)(std::mt19937&);
};

std::vector<float> Prices(std::mt19937& g) {  // two decimals, exactly summed in double
  std::uniform_int_distribution<int> cents(1, 500000);
  std::vector<float> x(700);
  for (float& v : x) v = static_cast<float>(cents(g)) / 100.0f;
  return x;
}

std::vector<float> FarApart(std::mt19937& g) {  // 1e-30 beside 1e30: sums that round
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> e(-30, 30);
  std::vector<float> x(700);
  for (float& v : x) v = u(g) * std::pow(10.0f, static_cast<float>(e(g)));
  return x;
}

std::vector<float> WithSpecials(std::mt19937& g) {  // blanks, NaN, infinities, signed zeros
  std::vector<float> x = Prices(g);
  std::uniform_int_distribution<size_t> at(0, x.size() - 1);
  const float specials[] = {UntouchedMarker(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            0.0f,
                            -0.0f};
  for (int k = 0; k < 12; ++k) {
    for (float s : specials) x[at(g)] = s;
  }
  return x;
}

std::vector<float> LongPrices(std::mt19937& g) {  // long enough for windows of windows of windows
  std::vector<float> x = Prices(g);
  std::uniform_int_distribution<int> cents(1, 500000);
  x.resize(3003);
  for (size_t i = 700; i < x.size(); ++i) x[i] = static_cast<float>(cents(g)) / 100.0f;
  return x;
}

// Prices with a stretch of values far apart in the middle: running totals
// that keep their bits, then round, then keep them again.
std::vector<float> StretchFarApart(std::mt19937& g) {
  std::vector<float> x = LongPrices(g), far = FarApart(g);
  std::copy(far.begin(), far.begin() + 300, x.begin() + 1000);
  return x;
}

// Past several of the kernels' runs of 2048 bars: the sums and the total
// kept run by run, then a run whose values lie far apart across a run's
// end (worked again the literal way), then runs kept again from a sum made
// afresh.
std::vector<float> RunsFarApart(std::mt19937& g) {
  std::uniform_int_distribution<int> cents(1, 500000);
  std::vector<float> x(7000), far = FarApart(g);
  for (float& v : x) v = static_cast<float>(cents(g)) / 100.0f;
  std::copy(far.begin(), far.begin() + 200, x.begin() + 4000);
  return x;
}

// Blanks, NaNs, infinities and signed zeros at the ends and starts of runs
// and of vectors of sixteen bars, a blank last of all.
std::vector<float> SpecialsAtRunEnds(std::mt19937& g) {
  std::uniform_int_distribution<int> cents(1, 500000);
  std::vector<float> x(6500);
  for (float& v : x) v = static_cast<float>(cents(g)) / 100.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  const struct {
    size_t at;
    float v;
  } kPut[] = {{15, -0.0f},  {16, 0.0f},   {2047, nan},   {2048, -nan},
              {2063, -inf}, {4095, 0.0f}, {4096, -0.0f}, {4111, UntouchedMarker()},
              {5000, inf},  {6143, nan},  {6144, -0.0f}, {6499, UntouchedMarker()}};
  for (const auto& p : kPut) x[p.at] = p.v;
  return x;
}

std::vector<float> LedByBlanks(std::mt19937& g) {  // as a longer average leaves it, and one gap
  std::vector<float> x = Prices(g);
  std::fill(x.begin(), x.begin() + 37, UntouchedMarker());
  x[400] = UntouchedMarker();
  x.push_back(1.0f);
  return x;
}

// Integers just below 2^50, of either sign in runs of eight, and small odd
// ones: sums of up to 6 of them are exact in double, of more they may not
// be (a window's sum less another's reaches 2^53), so the windows cross from
// summing by differences to summing afresh.
std::vector<float> AtTheLimit(std::mt19937& g) {
  std::uniform_int_distribution<int32_t> mantissa(1 << 23, (1 << 24) - 1), small(0, 499);
  std::vector<float> x(501);
  for (size_t i = 0; i < x.size(); ++i) {
    const float sign = (i / 8) % 2 == 0 ? 1.0f : -1.0f;
    x[i] = i % 4 == 3 ? static_cast<float>(2 * small(g) + 1)
                      : sign * std::ldexp(static_cast<float>(mantissa(g)), 26);
  }
  return x;
}

std::vector<float> Few(std::mt19937& g) {  // fewer bars than a vector's lanes
  std::vector<float> x = Prices(g);
  x.resize(5);
  return x;
}

std::vector<float> Zeros(std::mt19937& g) {  // only signed zeros
  std::bernoulli_distribution minus(0.5);
  std::vector<float> x(300);
  for (float& v : x) v = minus(g) ? -0.0f : 0.0f;
  return x;
}

std::vector<float> Subnormals(std::mt19937& g) {  // below 2^-126, and the smallest normals
  std::uniform_int_distribution<uint32_t> bits(0, 0x00FFFFFFu);
  std::vector<float> x(500);
  for (float& v : x) v = std::bit_cast<float>(bits(g) | (g() % 2 == 0 ? 0x80000000u : 0u));
  return x;
}

const SeriesCase kSeries[] = {{"prices", Prices},
                              {"long prices", LongPrices},
                              {"runs far apart", RunsFarApart},
                              {"specials at run ends", SpecialsAtRunEnds},
                              {"stretch far apart", StretchFarApart},
                              {"led by blanks", LedByBlanks},
                              {"at the limit", AtTheLimit},
                              {"far apart", FarApart},
                              {"specials", WithSpecials},
                              {"few", Few},
                              {"zeros", Zeros},
                              {"subnormals", Subnormals}};
// Around the vectors' eight and sixteen lanes and powers of two (the
// extremes' steps), around the kernels' runs of 2048 bars, and around the
// series' lengths.
const size_t kWindows[] = {1,   2,   3,   4,   7,   8,    9,    10,   15,   16,   17,   25,
                           31,  32,  33,  64,  66,  127,  128,  129,  255,  299,  300,  301,
                           499, 502, 699, 700, 701, 1500, 2047, 2048, 2049, 3003, 4097, 5000};

TEST(LanguageKernels, WindowsGiveTheLiteralBits) {
  std::mt19937 g(20270102);
  for (const SeriesCase& c : kSeries) {
    const std::vector<float> x = c.make(g);
    for (size_t n : kWindows) {
      const std::string what = std::string(c.name) + ", n = " + std::to_string(n);
      ExpectSameBits(LiteralSum(x, n), Kernel(SeriesOp::Sum, x, n), "sum, " + what);
      ExpectSameBits(LiteralExtreme(x, n, true), Kernel(SeriesOp::Highest, x, n),
                     "highest, " + what);
      ExpectSameBits(LiteralExtreme(x, n, false), Kernel(SeriesOp::Lowest, x, n),
                     "lowest, " + what);
      ExpectSameBits(LiteralHeld(x, n), Kernel(SeriesOp::Held, x, n), "held, " + what);
    }
    ExpectSameBits(LiteralSince(x), Kernel(SeriesOp::Since, x, 1), std::string("since, ") + c.name);
    ExpectSameBits(LiteralTotal(x), Kernel(SeriesOp::Total, x, 1), std::string("total, ") + c.name);
  }
}

// + - * / are worked in float registers: each result must be the double
// result rounded once, over random bit patterns (subnormals, infinities and
// NaNs among them) and prices.
TEST(LanguageKernels, FloatArithmeticIsDoubleRoundedOnce) {
  std::mt19937 g(29);
  std::vector<float> a(20000), b(20000);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = std::bit_cast<float>(static_cast<uint32_t>(g()));
    b[i] = i % 2 == 0 ? std::bit_cast<float>(static_cast<uint32_t>(g()))
                      : static_cast<float>(g() % 100000) / 100.0f;
    if (Blank(a[i])) a[i] = 1.0f;
    if (Blank(b[i])) b[i] = 1.0f;
  }
  std::vector<float> got(a.size()), want(a.size());
  const struct {
    Arith op;
    double (*f)(double, double);
  } kOps[] = {{Arith::Add, [](double x, double y) { return x + y; }},
              {Arith::Subtract, [](double x, double y) { return x - y; }},
              {Arith::Multiply, [](double x, double y) { return x * y; }},
              {Arith::Divide, [](double x, double y) { return x / y; }}};
  for (const auto& o : kOps) {
    ArithKernel(o.op, a.data(), b.data(), got.data(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      want[i] = static_cast<float>(o.f(a[i], b[i]));
      if (Blank(want[i])) want[i] = std::bit_cast<float>(0x7FC00000u);
    }
    ExpectSameBits(want, got, "operator " + std::to_string(static_cast<int>(o.op)));
  }
}

// A computed NaN that would carry the blank marker's bits is a plain NaN:
// no operation turns a written value into a blank.
TEST(LanguageKernels, NoValueBecomesABlank) {
  const float negative_marker = std::bit_cast<float>(kUntouchedBits | 0x80000000u);
  float out = 0.0f;
  const float* in[1] = {&negative_marker};
  OperationKernel(SeriesOp::Abs, in, 0, &out, 1);
  EXPECT_TRUE(std::isnan(out) && !Blank(out));
  NegateKernel(&negative_marker, &out, 1);
  EXPECT_TRUE(std::isnan(out) && !Blank(out));
}

}  // namespace
}  // namespace velt::host
