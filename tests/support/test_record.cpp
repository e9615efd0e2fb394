/*
 * Assembles a call record from values chained by the caller, runs one function on it and turns
 * stray writes into test failures. The setters only store values. Each form of call ends in
 * Invoke, which has Build lay out the output and point the record at the stored members, snapshots
 * the inputs, runs the function, then compares and copies the output out. Because every call
 * rebuilds the record, one object can be changed and called again, and Out() holds the results of
 * the latest call.
 */
#include "support/test_record.h"

#include <sstream>

#include "support/velt_library.h"

namespace velt::test {

namespace {
// Counted in floats on each side of the output, so the guard check sees a stray write up to 16
// elements before or after it.
constexpr size_t kGuard = 16;
constexpr int32_t kSecondsPerDay = 86400;

// Comparing bytes lets a NaN match itself and tells 0.0 from -0.0, which == would not. Empty
// vectors skip memcmp because their data() may be null.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
}  // namespace

Bar MakeBar(float open, float high, float low, float close, float volume, float amount,
            int32_t time) {
  Bar b{};
  b.time = time;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  b.volume = volume;
  b.amount = amount;
  return b;
}

std::vector<Bar> BarsWithCloses(const std::vector<float>& closes) {
  std::vector<Bar> bars;
  // Bar 0 gets time 43200 and bar 1 gets 129600.
  for (size_t i = 0; i < closes.size(); ++i) {
    const float c = closes[i];
    // Past 2038 (some 24,855 bars) the time wraps as 32-bit arithmetic does.
    const uint32_t time = static_cast<uint32_t>(i) * kSecondsPerDay + kSecondsPerDay / 2;
    bars.push_back(MakeBar(c, c, c, c, 0.0f, 0.0f, static_cast<int32_t>(time)));
  }
  return bars;
}

TestRecord& TestRecord::WithBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  // Replaces any extended words set earlier, so WithExtBars has to come after WithBars to take
  // effect.
  ext_.assign(bars_.size(), ExtBar{});
  return *this;
}
TestRecord& TestRecord::WithExtBars(std::vector<ExtBar> ext) {
  ext_ = std::move(ext);
  return *this;
}
TestRecord& TestRecord::WithBarCount(int32_t count) {
  bar_count_ = count;
  return *this;
}
TestRecord& TestRecord::WithCode(std::string code) {
  code_ = std::move(code);
  return *this;
}
TestRecord& TestRecord::WithNullCode() {
  // Makes codeText null, whereas the default is a valid pointer to an empty string.
  code_.reset();
  return *this;
}
TestRecord& TestRecord::AsIndex(int32_t flag) {
  index_flag_ = flag;
  return *this;
}
TestRecord& TestRecord::WithSeriesType(int32_t type) {
  series_type_ = type;
  return *this;
}
TestRecord& TestRecord::Constant(float value, int32_t start) {
  param1_ = std::vector<float>{value};
  param1_start_ = start;
  return *this;
}
TestRecord& TestRecord::Series(int32_t start, std::vector<float> values) {
  param1_ = std::move(values);
  // The start is only recorded: param1 still points at the first of the values, whatever the start
  // is.
  param1_start_ = start;
  return *this;
}
TestRecord& TestRecord::Param1Start(int32_t start) {
  param1_start_ = start;
  return *this;
}
TestRecord& TestRecord::Param2(float value) {
  param2_ = value;
  return *this;
}
TestRecord& TestRecord::Param3(float value) {
  param3_ = value;
  return *this;
}
TestRecord& TestRecord::Param4(float value) {
  param4_ = value;
  return *this;
}
TestRecord& TestRecord::NoParam1() {
  // Only the pointer becomes null; param1Start keeps its last value.
  param1_.reset();
  return *this;
}
TestRecord& TestRecord::NoParam2() {
  param2_.reset();
  return *this;
}
TestRecord& TestRecord::NoParam3() {
  param3_.reset();
  return *this;
}
TestRecord& TestRecord::ForShape(ParamShape shape, const std::vector<float>& series, float p1,
                                 float p2, float p3, bool lastIsP1) {
  const bool isSeries = SeriesFirst(shape);
  if (isSeries) {
    std::vector<float> values = series;
    // With series {1, 2, 3} and p1 = 9 the call sees {1, 2, 9}; the caller's vector is not
    // changed.
    if (lastIsP1 && !values.empty()) values.back() = p1;
    Series(0, std::move(values));
  } else {
    Constant(p1);
  }
  // Clears what an earlier setup left, so a reused object passes only what the new shape takes.
  // param4 is not touched.
  NoParam2();
  NoParam3();
  if (shape != ParamShape::Constant) Param2(p2);
  if (shape == ParamShape::SeriesAndTwoNumbers || shape == ParamShape::None) Param3(p3);
  return *this;
}

TestRecord& TestRecord::HostOutput(std::vector<float> values) {
  host_output_ = std::move(values);
  return *this;
}

void TestRecord::Build() {
  const size_t n = bars_.size();
  // With 3 bars this makes 35 floats: guards at 0 to 15 and 19 to 34, output at 16 to 18.
  storage_.assign(n + 2 * kGuard, kUntouched);
  if (host_output_) {
    // Host values beyond the bar count are dropped; where there are fewer, the remaining elements
    // stay kUntouched.
    for (size_t i = 0; i < n && i < host_output_->size(); ++i)
      storage_[kGuard + i] = (*host_output_)[i];
  }
  record_ = CalcRecord{};
  // Distinct nonzero values, so that a call which clears or swaps these fields shows up in
  // Invoke's comparison of the record.
  record_.host0 = 0x11111111;
  record_.host1 = 0x22222222;
  record_.host2 = 0x33333333;
  record_.codeText = code_ ? code_->c_str() : nullptr;
  record_.indexFlag = index_flag_;
  // The output is sized by the bars even when the count is overridden: a count of -1 with 3 bars
  // still has 3 elements between the guards.
  record_.barCount = bar_count_ ? *bar_count_ : static_cast<int32_t>(n);
  // From here on the record points into this object's members, so they must not be reassigned
  // between Build and the call.
  record_.bars = bars_.empty() ? nullptr : bars_.data();
  record_.extBars = ext_.empty() ? nullptr : ext_.data();
  record_.param1Start = param1_start_;
  record_.param1 = param1_ ? param1_->data() : nullptr;
  record_.param2 = param2_ ? &*param2_ : nullptr;
  record_.param3 = param3_ ? &*param3_ : nullptr;
  record_.param4 = param4_ ? &*param4_ : nullptr;
  record_.result = storage_.data() + kGuard;
  record_.seriesType = series_type_;
}

int32_t TestRecord::Invoke(const std::string& name,
                           const std::function<int32_t(CalcRecord*)>& call) {
  Build();
  const std::vector<Bar> bars_before = bars_;
  const std::vector<ExtBar> ext_before = ext_;
  const auto param1_before = param1_;
  // Widening to 64 bits keeps an absent parameter (-1) apart from every float pattern, even
  // 0xffffffff, which becomes 4294967295.
  const auto number_bits = [this] {
    std::vector<int64_t> bits;
    for (const auto& p : {param2_, param3_, param4_}) bits.push_back(p ? int64_t{Bits(*p)} : -1);
    return bits;
  };
  const std::vector<int64_t> numbers_before = number_bits();
  // The function gets a copy, so record_ stays as built and serves as the reference for the
  // comparison below.
  CalcRecord copy = record_;
  const int32_t result = call(&copy);

  const size_t n = bars_.size();
  for (size_t i = 0; i < kGuard; ++i) {
    // Checks one element of each guard per step and stops at the first damaged pair, giving one
    // failure per call.
    if (Bits(storage_[i]) != kUntouchedBits || Bits(storage_[kGuard + n + i]) != kUntouchedBits) {
      ADD_FAILURE() << name << " wrote outside its output array";
      break;
    }
  }
  EXPECT_EQ(0, std::memcmp(&copy, &record_, sizeof copy)) << name << " changed the record";
  EXPECT_TRUE(SameBytes(bars_, bars_before)) << name << " changed the bars";
  EXPECT_TRUE(SameBytes(ext_, ext_before)) << name << " changed the extended words";
  EXPECT_TRUE(param1_.has_value() == param1_before.has_value() &&
              (!param1_ || SameBytes(*param1_, *param1_before)))
      << name << " changed param1";
  EXPECT_TRUE(number_bits() == numbers_before) << name << " changed a parameter";
  out_.assign(storage_.begin() + kGuard, storage_.begin() + kGuard + n);
  return result;
}

int32_t TestRecord::Call(const std::string& name) {
  const EntryFn fn = Export(name);
  return Invoke(name, [fn](CalcRecord* r) { return fn(r); });
}
int32_t TestRecord::CallPrev(const std::string& name) { return Call(name + "_CALC_PREV"); }
int32_t TestRecord::Call(const std::string& what, int32_t (*fn)(const CalcRecord&)) {
  return Invoke(what, [fn](CalcRecord* r) { return fn(*r); });
}
int32_t TestRecord::Call(const std::string& what, int32_t (*fn)(const CalcRecord&, uint32_t&),
                         uint32_t& state) {
  // The state is captured by reference, so its changes reach the caller and carry over to the next
  // call.
  return Invoke(what, [fn, &state](CalcRecord* r) { return fn(*r, state); });
}
int32_t TestRecord::CallWith(const std::string& what,
                             const std::function<int32_t(CalcRecord*)>& call) {
  return Invoke(what, call);
}

::testing::AssertionResult SameBits(const std::vector<float>& actual,
                                    const std::vector<float>& expected) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "sizes differ: " << actual.size() << " vs " << expected.size();
  }
  std::ostringstream diff;
  int mismatches = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (Bits(actual[i]) != Bits(expected[i])) {
      // All mismatches are counted, but only the first 8 are printed.
      if (++mismatches <= 8) {
        // The hex setting sticks to the stream, so std::dec has to restore it before the next
        // index is printed.
        diff << "\n  [" << i << "] got " << actual[i] << " (0x" << std::hex << Bits(actual[i])
             << ") want " << expected[i] << " (0x" << Bits(expected[i]) << std::dec << ")"
             << (Bits(actual[i]) == kUntouchedBits ? " (untouched)" : "")
             << (Bits(expected[i]) == kUntouchedBits ? " (want untouched)" : "");
      }
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " elements differ" << diff.str();
}

}  // namespace velt::test
