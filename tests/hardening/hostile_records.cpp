// Records no sane host would pass, given to every export: numbers at and
// beyond every range (NaN, infinities, huge and negative counts and slots,
// subnormals, signed zeros), NaN and infinite prices and extended words,
// negative and extreme bar times, negative bar counts, parameters left out
// where they are optional or required, and security codes of every length.
// Each call must be refused or computed: it returns, writes nothing outside
// result[0 .. barCount-1] and changes nothing the host owns (TestRecord
// checks every call). Under AddressSanitizer every array is exactly sized,
// so a read past one shows too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "support/test_record.h"

namespace fs = std::filesystem;

namespace velt::test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = std::numeric_limits<float>::denorm_min();
const float kMax = std::numeric_limits<float>::max();
const float kNegNaN = -std::numeric_limits<float>::quiet_NaN();

// Every number tried in every parameter position.
const std::vector<float> kNumbers = {
    kNaN,           kNegNaN,       kInf,           -kInf,  kMax,   -kMax,
    9.3e18f,        // beyond 2^63: integer value 0
    4294967296.0f,  // 2^32: wraps to 0
    4294967552.0f,  // 2^32 + 256: wraps to 256
    2147483648.0f,  // 2^31: wraps to the lowest integer
    -2147483648.0f, 2147483520.0f, -2147483520.0f, 1e9f,   -1e9f,  1e6f,      101.0f, 100.0f,
    99.0f,          50.0f,         49.0f,          16.0f,  15.0f,  12.0f,     7.0f,   6.0f,
    5.9f,           2.0f,          1.0f,           0.999f, 0.5f,   kDenormal, 0.0f,   -0.0f,
    -kDenormal,     -0.5f,         -1.0f,          -2.0f,  -49.0f, -50.0f,    -99.0f};

std::string Text(float v) {
  std::ostringstream s;
  s << v << " (0x" << std::hex << Bits(v) << ")";
  return s.str();
}

// Sets the parameters the entry's shape asks for: p1 as a constant, or as a
// series of `series` starting at `start`; p2 and p3 as numbers.
void Shaped(TestRecord& r, const CatalogueEntry& e, size_t bars, float p1, float p2, float p3,
            int32_t start, float series) {
  std::vector<float> values(bars, series);
  if (!values.empty()) values.back() = p1;  // the last element is read on its own
  switch (e.shape) {
    case ParamShape::Constant:
      r.Constant(p1);
      break;
    case ParamShape::ConstantAndNumber:
      r.Constant(p1).Param2(p2);
      break;
    case ParamShape::SeriesAndNumber:
      r.Series(start, values).Param2(p2);
      break;
    case ParamShape::SeriesAndTwoNumbers:
    case ParamShape::None:
      r.Series(start, values).Param2(p2).Param3(p3);
      break;
  }
}

// The bars of one hostile case, and the bar count the record states.
struct BarCase {
  const char* name;
  std::function<std::vector<Bar>()> bars;
  std::function<std::vector<ExtBar>(size_t)> ext;
  int32_t count_override;  // kKeep: the number of bars
};
constexpr int32_t kKeep = 0x7fffffff - 7;

std::vector<Bar> Prices(size_t n, float open, float high, float low, float close, float volume,
                        float amount, int32_t time_step = 86400) {
  std::vector<Bar> bars;
  for (size_t i = 0; i < n; ++i) {
    bars.push_back(MakeBar(open, high, low, close, volume, amount,
                           1000000000 + static_cast<int32_t>(i) * time_step));
  }
  return bars;
}
std::vector<ExtBar> ExtOf(size_t n, float v) {
  ExtBar e;
  for (float& w : e.word) w = v;
  return std::vector<ExtBar>(n, e);
}
std::vector<ExtBar> PlainExt(size_t n) { return ExtOf(n, 1.5f); }
std::vector<Bar> Mixed(size_t n) {
  const float v[] = {3.0f, kNaN, -kInf, 0.0f, -0.0f, kDenormal, kInf, -7.5f, kMax, 1e-30f};
  std::vector<Bar> bars;
  for (size_t i = 0; i < n; ++i) {
    const float a = v[i % 10], b = v[(i + 3) % 10], c = v[(i + 7) % 10];
    bars.push_back(
        MakeBar(a, b, c, v[(i + 1) % 10], b, a, 1000000000 + static_cast<int32_t>(i) * 3600));
  }
  return bars;
}
std::vector<ExtBar> MixedExt(size_t n) {
  const float v[] = {kNaN, 2.0f, -kInf, 0.0f, kInf, -1.0f, kDenormal};
  std::vector<ExtBar> ext(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t w = 0; w < 12; ++w) ext[i].word[w] = v[(i + w) % 7];
  }
  return ext;
}

const BarCase kBarCases[] = {
    {"no_bars", [] { return std::vector<Bar>(); }, PlainExt, kKeep},
    {"one_bar", [] { return Prices(1, 2, 3, 1, 2, 100, 200); }, PlainExt, kKeep},
    {"two_bars", [] { return Prices(2, 2, 3, 1, 2, 100, 200); }, PlainExt, kKeep},
    {"plain", [] { return Prices(13, 2, 3, 1, 2, 100, 200); }, PlainExt, kKeep},
    {"nan_everywhere", [] { return Prices(9, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN); },
     [](size_t n) { return ExtOf(n, kNaN); }, kKeep},
    {"infinite_prices", [] { return Prices(9, kInf, kInf, -kInf, kInf, kInf, -kInf); },
     [](size_t n) { return ExtOf(n, -kInf); }, kKeep},
    {"largest_prices", [] { return Prices(9, kMax, kMax, -kMax, kMax, kMax, kMax); },
     [](size_t n) { return ExtOf(n, kMax); }, kKeep},
    {"zero_volume_and_denormals",
     [] { return Prices(9, kDenormal, kDenormal, -0.0f, 0.0f, 0.0f, -0.0f); },
     [](size_t n) { return ExtOf(n, -kDenormal); }, kKeep},
    {"mixed_values", [] { return Mixed(23); }, MixedExt, kKeep},
    {"negative_times", [] { return Prices(5, 2, 3, 1, 2, 100, 200, -86400); }, PlainExt, kKeep},
    {"extreme_times",
     [] {
       std::vector<Bar> bars = Prices(4, 2, 3, 1, 2, 100, 200);
       bars[0].time = std::numeric_limits<int32_t>::min();
       bars[1].time = -1;
       bars[2].time = 0;
       bars[3].time = std::numeric_limits<int32_t>::max();
       return bars;
     },
     PlainExt, kKeep},
    {"count_minus_one", [] { return Prices(6, 2, 3, 1, 2, 100, 200); }, PlainExt, -1},
    {"count_lowest", [] { return Prices(6, 2, 3, 1, 2, 100, 200); }, PlainExt,
     std::numeric_limits<int32_t>::min()},
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

TestRecord RecordOf(const BarCase& c) {
  std::vector<Bar> bars = c.bars();
  std::vector<ExtBar> ext = c.ext(bars.size());
  TestRecord r(std::move(bars));
  r.WithExtBars(std::move(ext)).WithCode("600000");
  if (c.count_override != kKeep) r.WithBarCount(c.count_override);
  return r;
}

// Hand-offs made here go to a drive of their own (natively), with both
// folders, so the files are really written. Under Wine drive c: has no such
// folders outside the hand-off tests, which these cases never run beside.
class HostileDrive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if !defined(_WIN32)
    std::string pattern = (fs::temp_directory_path() / "velt-hostile-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    drive_ = new std::string(pattern);
    fs::create_directories(fs::path(pattern) / "velt");
    fs::create_directories(fs::path(pattern) / "kqout");
    setenv("VELT_DRIVE_C", pattern.c_str(), 1);
#endif
  }
  static void TearDownTestSuite() {
    if (drive_ != nullptr) {
      std::error_code ec;
      fs::remove_all(*drive_, ec);
      delete drive_;
      drive_ = nullptr;
    }
  }
  static std::string* drive_;
};
std::string* HostileDrive::drive_ = nullptr;

class HostileRecords : public HostileDrive, public ::testing::WithParamInterface<BarCase> {};
using HostileCalls = HostileDrive;

// Every number in each parameter position, the other two at a plain value,
// with series that start at the first bar, the last bar and beyond it.
TEST_P(HostileRecords, EveryNumberInEveryPosition) {
  const BarCase& c = GetParam();
  const size_t n = c.bars().size();
  const int32_t last = static_cast<int32_t>(n) - 1;
  const int32_t starts[] = {0, last, last + 1, std::numeric_limits<int32_t>::max()};
  for (const CatalogueEntry& e : kCatalogue) {
    for (int position = 0; position < 3; ++position) {
      for (float v : kNumbers) {
        for (int32_t start : starts) {
          if (start < 0) continue;
          if (start != 0 && e.shape != ParamShape::SeriesAndNumber &&
              e.shape != ParamShape::SeriesAndTwoNumbers) {
            continue;  // the start matters only to a series
          }
          float p[3] = {2.0f, 3.0f, 4.0f};
          p[position] = v;
          SCOPED_TRACE(std::string(e.name) + " param" + std::to_string(position + 1) + " = " +
                       Text(v) + ", start " + std::to_string(start));
          TestRecord r = RecordOf(c);
          Shaped(r, e, n, p[0], p[1], p[2], start, v);
          r.Call(e.name);
          r.CallPrev(e.name);
          for (size_t i = 0; i < r.Out().size(); ++i)
            ASSERT_TRUE(r.Untouched(i)) << "the companion wrote";
        }
      }
    }
  }
}

// Parameters left out or added in every combination, each kind of first
// parameter (constant, series from bar 0, series from beyond the bars).
TEST_P(HostileRecords, EveryPresenceOfParameters) {
  const BarCase& c = GetParam();
  const size_t n = c.bars().size();
  for (const CatalogueEntry& e : kCatalogue) {
    for (int present = 0; present < 16; ++present) {
      for (int32_t start : {-1, 0, static_cast<int32_t>(n) + 3}) {
        SCOPED_TRACE(std::string(e.name) + " parameters present " + std::to_string(present) +
                     ", start " + std::to_string(start));
        TestRecord r = RecordOf(c);
        // A series has one element per bar, a constant one only (HZQDMFX,
        // which checks no shape, reads its last element whatever the start).
        const bool whole = start >= 0 || e.shape == ParamShape::None;
        r.Series(start, std::vector<float>(whole ? n : 1, 1.0f));
        if (!(present & 1)) r.NoParam1();
        if (present & 2) r.Param2(1.0f);
        if (present & 4) r.Param3(1.0f);
        if (present & 8) r.Param4(1.0f);
        r.Call(e.name);
        r.CallPrev(e.name);
      }
    }
  }
}

// Each way a call can miss its entry's shape, alone, from a call that has
// it: refused (-1), nothing written, for every entry that checks a shape
// (the one entry that checks its own parameters has its own cases).
struct BrokenShape {
  const char* what;
  void (*breaks)(TestRecord&);
};
const BrokenShape kNoParam1 = {"no param1", [](TestRecord& r) { r.NoParam1(); }};
const BrokenShape kSeriesForConstant = {"param1 a series", [](TestRecord& r) { r.Param1Start(0); }};
const BrokenShape kConstantForSeries = {"param1 a constant",
                                        [](TestRecord& r) { r.Param1Start(-1); }};
const BrokenShape kNoParam2 = {"no param2", [](TestRecord& r) { r.NoParam2(); }};
const BrokenShape kParam2 = {"param2 present", [](TestRecord& r) { r.Param2(1.0f); }};
const BrokenShape kNoParam3 = {"no param3", [](TestRecord& r) { r.NoParam3(); }};
const BrokenShape kParam3 = {"param3 present", [](TestRecord& r) { r.Param3(1.0f); }};
const BrokenShape kParam4 = {"param4 present", [](TestRecord& r) { r.Param4(1.0f); }};

std::vector<BrokenShape> WaysToBreak(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant:
      return {kNoParam1, kSeriesForConstant, kParam2};
    case ParamShape::ConstantAndNumber:
      return {kNoParam1, kSeriesForConstant, kNoParam2, kParam3};
    case ParamShape::SeriesAndNumber:
      return {kNoParam1, kConstantForSeries, kNoParam2, kParam3};
    case ParamShape::SeriesAndTwoNumbers:
      return {kNoParam1, kConstantForSeries, kNoParam2, kNoParam3, kParam4};
    case ParamShape::None:
      break;
  }
  return {};
}

TEST_F(HostileCalls, EveryBrokenShapeIsRefused) {
  const std::vector<Bar> bars = Prices(6, 2, 3, 1, 2, 100, 200);
  for (const CatalogueEntry& e : kCatalogue) {
    // Numbers of 1 and a series of ones from bar 1: a call every entry takes.
    auto shaped = [&] {
      TestRecord r(bars);
      r.WithCode("600000");
      Shaped(r, e, bars.size(), 1.0f, 1.0f, 1.0f, 1, 1.0f);
      return r;
    };
    if (!WaysToBreak(e.shape).empty()) {
      TestRecord whole = shaped();
      EXPECT_NE(-1, whole.Call(e.name)) << e.name << " refuses the well-formed call";
    }
    for (const BrokenShape& b : WaysToBreak(e.shape)) {
      TestRecord r = shaped();
      b.breaks(r);
      EXPECT_EQ(-1, r.Call(e.name)) << e.name << ", " << b.what;
      for (size_t i = 0; i < bars.size(); ++i)
        EXPECT_TRUE(r.Untouched(i)) << e.name << ", " << b.what << ": element " << i;
    }
  }
}

// A negative bar count reads and writes nothing and gives what no bars give.
TEST_F(HostileCalls, NegativeCountIsNoBars) {
  for (const BarCase& c : kBarCases) {
    if (c.count_override == kKeep) continue;
    const size_t n = c.bars().size();
    for (const CatalogueEntry& e : kCatalogue) {
      for (float v : {1.0f, 3.0f, 0.0f, -1.0f, kNaN}) {
        SCOPED_TRACE(std::string(e.name) + " count " + std::to_string(c.count_override) +
                     ", number " + Text(v));
        TestRecord none = RecordOf(c);
        none.WithBarCount(0);
        Shaped(none, e, n, v, v, v, 0, v);
        const int32_t expected = none.Call(e.name);
        TestRecord negative = RecordOf(c);
        Shaped(negative, e, n, v, v, v, 0, v);
        EXPECT_EQ(expected, negative.Call(e.name));
        for (size_t i = 0; i < n; ++i)
          ASSERT_TRUE(negative.Untouched(i)) << "element " << i << " written";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, HostileRecords, ::testing::ValuesIn(kBarCases),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                           return info.param.name;
                         });

// Code texts of every length and form, for numeric securities and indexes.
TEST_F(HostileCalls, CodesOfEveryLengthAndForm) {
  std::vector<std::string> codes = {"",
                                    " ",
                                    "-",
                                    "+",
                                    "+-1",
                                    "\t\n\v\f\r 12ab",
                                    "-2147483648",
                                    "2147483647",
                                    "2147483648",
                                    "-2147483649",
                                    "99999999999999999999",
                                    "000000000000000000000000000000000000001",
                                    "\xff\x80\x01",
                                    "1\xff"};
  for (size_t length = 1; length <= 40; ++length) codes.push_back(std::string(length, '9'));
  codes.push_back(std::string(4096, '7'));
  codes.push_back(std::string(100000, ' ') + "5");
  struct Form {
    bool null_text;
    int32_t index_flag;
  };
  const Form forms[] = {
      {false, 0}, {true, 0}, {false, 1}, {true, -1}, {false, std::numeric_limits<int32_t>::min()}};
  const std::vector<Bar> bars = Prices(5, 2, 3, 1, 2, 100, 200);
  for (const CatalogueEntry& e : kCatalogue) {
    for (const Form& f : forms) {
      for (size_t k = 0; k < (f.null_text ? 1 : codes.size()); ++k) {
        SCOPED_TRACE(std::string(e.name) + " code of length " + std::to_string(codes[k].size()) +
                     (f.null_text ? " (null)" : "") + ", index flag " +
                     std::to_string(f.index_flag));
        for (float mode : {1.0f, 2.0f}) {
          TestRecord r(bars);
          r.AsIndex(f.index_flag);
          if (f.null_text) {
            r.WithNullCode();
          } else {
            r.WithCode(codes[k]);
          }
          Shaped(r, e, bars.size(), mode, 1.0f, 1.0f, 0, mode);
          r.Call(e.name);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velt::test
