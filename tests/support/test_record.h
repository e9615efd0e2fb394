// A host's call record for tests: owns the bars, the parameters and the
// output, calls an export by name, and checks after every call that nothing
// outside result[0 .. barCount-1] was written (guard elements around the
// output, and the bars, parameters and record compared with their copies).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/record.h"
#include "frame/shape.h"

namespace velt::test {

// Output elements start as this quiet NaN, which no function writes; an
// expected element of kUntouched means "kept the host's value".
inline constexpr uint32_t kUntouchedBits = 0x7fc5a5a5u;

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline float FromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
inline const float kUntouched = FromBits(kUntouchedBits);

// One bar; the time is seconds since 1970 UTC.
Bar MakeBar(float open, float high, float low, float close, float volume = 0.0f,
            float amount = 0.0f, int32_t time = 0);
// Bars whose four prices are all the given close; bar i at noon UTC of day i.
std::vector<Bar> BarsWithCloses(const std::vector<float>& closes);

class TestRecord {
 public:
  TestRecord() = default;
  explicit TestRecord(std::vector<Bar> bars) { WithBars(std::move(bars)); }

  // The bars; the extended words and the output get the same count.
  TestRecord& WithBars(std::vector<Bar> bars);
  TestRecord& WithExtBars(std::vector<ExtBar> ext);
  // Overrides barCount alone (a negative count, say); arrays stay as they are.
  TestRecord& WithBarCount(int32_t count);
  TestRecord& WithCode(std::string code);
  TestRecord& WithNullCode();
  TestRecord& AsIndex(int32_t flag = 1);
  TestRecord& WithSeriesType(int32_t type);

  // param1 as a constant (param1Start -1) or as a series from `start` on.
  TestRecord& Constant(float value, int32_t start = -1);
  TestRecord& Series(int32_t start, std::vector<float> values);
  TestRecord& Param1Start(int32_t start);
  TestRecord& Param2(float value);
  TestRecord& Param3(float value);
  TestRecord& Param4(float value);
  TestRecord& NoParam1();
  TestRecord& NoParam2();
  TestRecord& NoParam3();
  // The parameters an entry of `shape` takes: param1 the constant p1, or
  // (for a series shape, and for None) `series` from bar 0 with its last
  // value p1 where `lastIsP1` (the entries that read a window there); p2
  // and p3 as the shape asks for them (both for None).
  TestRecord& ForShape(ParamShape shape, const std::vector<float>& series, float p1, float p2,
                       float p3, bool lastIsP1);
  // The values the host leaves in the output before the call.
  TestRecord& HostOutput(std::vector<float> values);

  // Calls the entry `name` through the library, or its companion
  // NAME_CALC_PREV, and returns its result. The output starts as the host's
  // values every time.
  int32_t Call(const std::string& name);
  int32_t CallPrev(const std::string& name);
  // The same checks around a call of a function of the test program's own
  // copy of the library objects (`what` names it in a failure), with a
  // generator state where it takes one, or around any call of the record.
  int32_t Call(const std::string& what, int32_t (*fn)(const CalcRecord&));
  int32_t Call(const std::string& what, int32_t (*fn)(const CalcRecord&, uint32_t&),
               uint32_t& state);
  int32_t CallWith(const std::string& what, const std::function<int32_t(CalcRecord*)>& call);

  const std::vector<float>& Out() const { return out_; }
  bool Untouched(size_t i) const { return Bits(out_.at(i)) == kUntouchedBits; }
  // The record as the last call saw it (pointers into this object).
  const CalcRecord& Record() const { return record_; }
  const std::vector<Bar>& Bars() const { return bars_; }

 private:
  int32_t Invoke(const std::string& what, const std::function<int32_t(CalcRecord*)>& call);
  void Build();

  std::vector<Bar> bars_;
  std::vector<ExtBar> ext_;
  std::optional<int32_t> bar_count_;
  std::optional<std::string> code_ = std::string();
  int32_t index_flag_ = 0;
  int32_t series_type_ = 0;
  int32_t param1_start_ = -1;
  std::optional<std::vector<float>> param1_;
  std::optional<float> param2_, param3_, param4_;
  std::optional<std::vector<float>> host_output_;

  std::vector<float> storage_;  // guard + output + guard
  std::vector<float> out_;
  CalcRecord record_{};
};

// Compares two series bit for bit, NaN payloads and signed zeros included.
::testing::AssertionResult SameBits(const std::vector<float>& actual,
                                    const std::vector<float>& expected);
#define EXPECT_SAME_BITS(actual, ...) \
  EXPECT_TRUE(::velt::test::SameBits((actual), std::vector<float>(__VA_ARGS__)))

}  // namespace velt::test
