// Call records built from fuzz input. Every array a record points to is a
// heap block of exactly the size the record states (the bars, the extended
// words, the output and a series of barCount elements, one float for a
// constant or a number, the code text and its terminator), so
// AddressSanitizer reports any access past one. Copies taken before the call
// show a write into the record or anything it points to other than the output.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/record.h"
#include "frame/shape.h"
#include "support/shaped_bars.h"

namespace velt::fuzz {

// The most bars a fuzzed record has.
inline constexpr int32_t kMaxBars = 96;

[[noreturn]] inline void Fail(const char* name, const char* what) {
  std::fprintf(stderr, "\n*** %s: %s\n", name, what);
  std::abort();
}

inline float FromBits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A float from the input: mostly small whole numbers and halves, which pass
// the range checks; sometimes a value at the edge of a range; sometimes any bits.
inline float Number(FuzzedDataProvider& in) {
  static const float kEdges[] = {std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 -0.0f,
                                 0.0001f,
                                 0.003f,
                                 0.99999f,
                                 1.00001f,
                                 2147483648.0f,
                                 -2147483648.0f,
                                 2147483520.0f,
                                 4294967296.0f,
                                 4294967552.0f,
                                 9.3e18f,
                                 1e9f,
                                 -1e9f,
                                 16777216.0f,
                                 16777217.0f,
                                 600000.0f,
                                 1020621.0f,
                                 1.0e38f,
                                 99.0f,
                                 100.0f,
                                 101.0f};
  const uint8_t kind = in.ConsumeIntegral<uint8_t>();
  if (kind < 96) return static_cast<float>(static_cast<int>(kind) - 16);  // -16 ... 79
  if (kind < 128) return (static_cast<float>(kind) - 112.0f) * 0.5f;      // -8 ... 7.5
  if (kind < 160) return kEdges[(kind - 128u) % (sizeof kEdges / sizeof kEdges[0])];
  return FromBits(in.ConsumeIntegral<uint32_t>());
}

// An exactly sized heap block and the copy it is checked against.
template <typename T>
struct Block {
  std::unique_ptr<T[]> data;
  size_t count = 0;
  std::vector<T> before;

  T* Allocate(size_t n) {
    data.reset(new T[n]());
    count = n;
    return data.get();
  }
  void Keep() { before.assign(data.get(), data.get() + (data ? count : 0)); }
  bool Unchanged() const {
    return !data || count == 0 || std::memcmp(data.get(), before.data(), count * sizeof(T)) == 0;
  }
};

class FuzzRecord {
 public:
  // Builds a record from the input. With `shaped` the parameters present are
  // those `shape` asks for; otherwise each is present or absent at random.
  // `whole_param1`: a constant first parameter still has barCount elements
  // (for entries that read its last element whatever its start).
  void Build(FuzzedDataProvider& in, ParamShape shape, bool shaped, bool whole_param1) {
    std::memset(&r_, 0, sizeof r_);
    const uint8_t layout = in.ConsumeIntegral<uint8_t>();
    int32_t n = in.ConsumeIntegralInRange<int32_t>(0, kMaxBars);
    int32_t count = n;
    if ((layout & 0x0f) == 0) {
      // A negative count: nothing may be touched, so the arrays are empty.
      count = in.ConsumeIntegralInRange<int32_t>(std::numeric_limits<int32_t>::min(), -1);
      n = 0;
    }
    const bool null_when_empty = (layout & 0x10) != 0;
    const size_t un = static_cast<size_t>(n);

    r_.host0 = in.ConsumeIntegral<int32_t>();
    r_.host1 = in.ConsumeIntegral<int32_t>();
    r_.host2 = in.ConsumeIntegral<int32_t>();
    r_.barCount = count;
    r_.seriesType = in.ConsumeIntegral<int32_t>();
    r_.indexFlag = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegral<int32_t>() : 0;

    if (!(n == 0 && null_when_empty)) {
      Bar* bars = bars_.Allocate(un);
      ExtBar* ext = ext_.Allocate(un);
      FillBars(in, bars, un);
      const bool any_words = in.ConsumeBool();
      for (size_t i = 0; i < un; ++i) {
        for (float& w : ext[i].word) w = any_words ? Number(in) : 0.0f;
      }
      result_.Allocate(un);
      const float fill = Number(in);
      for (size_t i = 0; i < un; ++i) result_.data[i] = fill;
      r_.bars = bars;
      r_.extBars = ext;
      r_.result = result_.data.get();
    }

    if (in.ConsumeIntegralInRange<int>(0, 7) != 0) {
      const std::string text = in.ConsumeRandomLengthString(40);
      char* code = code_.Allocate(text.size() + 1);
      std::memcpy(code, text.c_str(), text.size() + 1);
      r_.codeText = code;
    }

    // param1: absent, a constant, or a series.
    int kind1;
    bool p2, p3, p4;
    if (shaped) {
      kind1 = (shape == ParamShape::SeriesAndNumber || shape == ParamShape::SeriesAndTwoNumbers ||
               (shape == ParamShape::None && in.ConsumeBool()))
                  ? 2
                  : 1;
      p2 = shape != ParamShape::Constant;
      p3 = shape == ParamShape::SeriesAndTwoNumbers || shape == ParamShape::None;
      p4 = shape == ParamShape::SeriesAndTwoNumbers ? false : in.ConsumeBool();
    } else {
      kind1 = in.ConsumeIntegralInRange<int>(0, 2);
      p2 = in.ConsumeBool();
      p3 = in.ConsumeBool();
      p4 = in.ConsumeBool();
    }
    if (kind1 == 1) {
      const size_t size = whole_param1 ? un : 1;
      if (size > 0) {
        float* p = param1_.Allocate(size);
        for (size_t i = 0; i < size; ++i) p[i] = Number(in);
        r_.param1 = p;
      }
      r_.param1Start = in.ConsumeBool() ? -1
                                        : in.ConsumeIntegralInRange<int32_t>(
                                              std::numeric_limits<int32_t>::min(), -1);
    } else if (kind1 == 2) {
      if (un > 0 || !null_when_empty) {
        float* p = param1_.Allocate(un);
        for (size_t i = 0; i < un; ++i) p[i] = Number(in);
        r_.param1 = p;
      }
      r_.param1Start =
          in.ConsumeIntegralInRange<int>(0, 7) != 0
              ? in.ConsumeIntegralInRange<int32_t>(0, n + 2)
              : in.ConsumeIntegralInRange<int32_t>(0, std::numeric_limits<int32_t>::max());
    } else {
      r_.param1Start = in.ConsumeIntegral<int32_t>();
    }
    if (p2) r_.param2 = OneNumber(in, param2_);
    if (p3) r_.param3 = OneNumber(in, param3_);
    if (p4) r_.param4 = OneNumber(in, param4_);
  }

  // A record of `bars` (every array exactly sized), the output filled with
  // `host`, param1 a constant p1 or (for a series shape) the closes from
  // `start` on, the last one p1 where `lastIsP1`; p2 and p3 as the shape
  // asks for them. With `presence` instead of the shape where `shaped` is
  // false: param1 (bit 0, a series with bit 4), param2, param3, param4.
  void BuildShaped(const test::ShapedBars& bars, ParamShape shape, bool shaped, uint8_t presence,
                   int32_t start, bool lastIsP1, float p1, float p2, float p3, float host) {
    std::memset(&r_, 0, sizeof r_);
    const size_t n = bars.bars.size();
    r_.barCount = static_cast<int32_t>(n);
    r_.bars = bars_.Allocate(n);
    r_.extBars = ext_.Allocate(n);
    if (n > 0) {
      std::memcpy(bars_.data.get(), bars.bars.data(), n * sizeof(Bar));
      std::memcpy(ext_.data.get(), bars.ext.data(), n * sizeof(ExtBar));
    }
    r_.result = result_.Allocate(n);
    for (size_t i = 0; i < n; ++i) result_.data[i] = host;
    char* code = code_.Allocate(2);
    code[0] = '1';
    code[1] = '\0';
    r_.codeText = code;

    const bool seriesShape = SeriesFirst(shape);
    bool p1Present = true, series = seriesShape, p2Present = shape != ParamShape::Constant;
    bool p3Present = shape == ParamShape::SeriesAndTwoNumbers || shape == ParamShape::None,
         p4Present = false;
    if (!shaped) {
      p1Present = presence & 1;
      p2Present = presence & 2;
      p3Present = presence & 4;
      p4Present = presence & 8;
      series = presence & 16;
    }
    if (p1Present) {
      if (series) {
        float* values = param1_.Allocate(n);
        for (size_t i = 0; i < n; ++i) values[i] = bars.closes[i];
        if (lastIsP1 && n > 0) values[n - 1] = p1;
        r_.param1 = values;
        r_.param1Start = start;
      } else {
        r_.param1 = OneValue(param1_, p1);
        r_.param1Start = -1;
      }
    }
    if (p2Present) r_.param2 = OneValue(param2_, p2);
    if (p3Present) r_.param3 = OneValue(param3_, p3);
    if (p4Present) r_.param4 = OneValue(param4_, 0.0f);
  }

  // Takes the copies the checks compare with; call just before the call.
  void Keep() {
    bars_.Keep();
    ext_.Keep();
    code_.Keep();
    param1_.Keep();
    param2_.Keep();
    param3_.Keep();
    param4_.Keep();
    result_.Keep();
    std::memcpy(&before_, &r_, sizeof r_);
  }

  // Nothing but the output changed.
  void CheckInputs(const char* name) const {
    if (std::memcmp(&before_, &r_, sizeof r_) != 0) Fail(name, "changed the record");
    if (!bars_.Unchanged()) Fail(name, "changed the bars");
    if (!ext_.Unchanged()) Fail(name, "changed the extended words");
    if (!code_.Unchanged()) Fail(name, "changed the code text");
    if (!param1_.Unchanged() || !param2_.Unchanged() || !param3_.Unchanged() ||
        !param4_.Unchanged()) {
      Fail(name, "changed a parameter");
    }
  }
  void CheckOutputUntouched(const char* name) const {
    if (!result_.Unchanged()) Fail(name, "wrote the output");
  }

  CalcRecord* Record() { return &r_; }
  const Block<float>& Output() const { return result_; }

  // A second record with the same contents in blocks of its own.
  void CopyTo(FuzzRecord& other) const {
    std::memcpy(&other.r_, &r_, sizeof r_);
    other.r_.bars = Clone(bars_, other.bars_);
    other.r_.extBars = Clone(ext_, other.ext_);
    other.r_.codeText = Clone(code_, other.code_);
    other.r_.param1 = Clone(param1_, other.param1_);
    other.r_.param2 = Clone(param2_, other.param2_);
    other.r_.param3 = Clone(param3_, other.param3_);
    other.r_.param4 = Clone(param4_, other.param4_);
    other.r_.result = Clone(result_, other.result_);
  }

 private:
  static void FillBars(FuzzedDataProvider& in, Bar* bars, size_t n) {
    // Times: a daily series from a base, steps of any size, or any value.
    const uint8_t times = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    const uint32_t base = in.ConsumeIntegral<uint32_t>();
    const uint32_t step = times == 1 ? in.ConsumeIntegral<uint32_t>() : 86400u;
    for (size_t i = 0; i < n; ++i) {
      Bar& b = bars[i];
      b.time = static_cast<int32_t>(times == 3 ? in.ConsumeIntegral<uint32_t>()
                                               : base + static_cast<uint32_t>(i) * step);
      b.open = Number(in);
      b.high = Number(in);
      b.low = Number(in);
      b.close = Number(in);
      b.volume = Number(in);
      b.amount = Number(in);
      b.reserved = static_cast<int32_t>(i);
    }
  }
  static const float* OneValue(Block<float>& block, float v) {
    float* p = block.Allocate(1);
    p[0] = v;
    return p;
  }
  static const float* OneNumber(FuzzedDataProvider& in, Block<float>& block) {
    float* p = block.Allocate(1);
    p[0] = Number(in);
    return p;
  }
  template <typename T>
  static T* Clone(const Block<T>& from, Block<T>& to) {
    if (!from.data) return nullptr;
    T* p = to.Allocate(from.count);
    if (from.count > 0) std::memcpy(p, from.data.get(), from.count * sizeof(T));
    return p;
  }

  CalcRecord r_;
  CalcRecord before_;
  Block<Bar> bars_;
  Block<ExtBar> ext_;
  Block<char> code_;
  Block<float> param1_, param2_, param3_, param4_, result_;
};

}  // namespace velt::fuzz
