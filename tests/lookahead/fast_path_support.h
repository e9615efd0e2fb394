// Support for tests that hold a fast path against the loop it replaces:
// series of awkward values, and a direct call of a library function on a
// record built here, with the output's surroundings guarded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/record.h"
#include "support/test_record.h"

namespace velt::test {


// Kinds of series: each stresses a different part of a comparison or a tie.
enum class SeriesKind {
  FewValues,      // a handful of values, so ties everywhere, zeros of both signs
  Magnitudes,     // signs and magnitudes from 1e-30 to 1e30, subnormals, infinities
  Prices,         // prices on a grid of 0.001 around 10
  Constant,       // one value throughout
  Rising,         // strictly rising
  Falling,        // strictly falling
  WithNaN,        // prices with a few NaNs (quiet and signaling, various payloads)
};

inline const SeriesKind kAllKinds[] = {SeriesKind::FewValues, SeriesKind::Magnitudes,
                                       SeriesKind::Prices,    SeriesKind::Constant,
                                       SeriesKind::Rising,    SeriesKind::Falling,
                                       SeriesKind::WithNaN};

inline const char* KindName(SeriesKind kind) {
  switch (kind) {
    case SeriesKind::FewValues: return "few values";
    case SeriesKind::Magnitudes: return "magnitudes";
    case SeriesKind::Prices: return "prices";
    case SeriesKind::Constant: return "constant";
    case SeriesKind::Rising: return "rising";
    case SeriesKind::Falling: return "falling";
    case SeriesKind::WithNaN: return "with NaN";
  }
  return "?";
}

inline std::vector<float> MakeSeries(SeriesKind kind, size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  const float inf = std::numeric_limits<float>::infinity();
  const float few[] = {-0.0f, 0.0f, 1.0f, 1.0f, 2.0f, -1.0f, 2.0f, -inf, inf, 1e-45f};
  std::vector<float> v(size);
  for (size_t i = 0; i < size; ++i) {
    const uint32_t g = gen();
    switch (kind) {
      case SeriesKind::FewValues: v[i] = few[g % 10]; break;
      case SeriesKind::Magnitudes: {
        static const float mags[] = {1e-30f, 3e-20f, 1e-10f, 0.5f, 1.0f, 7.25f, 1e5f, 1e10f,
                                     1e20f, 1e30f, 1e-40f /* subnormal */, 0.0f, inf};
        const float m = mags[g % 13] * (1.0f + static_cast<float>((g >> 8) % 1000) / 1000.0f);
        v[i] = (g >> 31) ? -m : m;
        break;
      }
      case SeriesKind::Prices: v[i] = 10.0f + static_cast<float>(g % 41) * 0.001f; break;
      case SeriesKind::Constant: v[i] = 3.25f; break;
      case SeriesKind::Rising: v[i] = static_cast<float>(i) * 0.5f - 7.0f; break;
      case SeriesKind::Falling: v[i] = 7.0f - static_cast<float>(i) * 0.5f; break;
      case SeriesKind::WithNaN: {
        static const uint32_t nans[] = {0x7fc00000u, 0xffc00001u, 0x7f800001u /* signaling */,
                                        0x7fa00123u /* signaling */};
        v[i] = (g % 11 == 0) ? FromBits(nans[(g >> 8) % 4])
                             : 10.0f + static_cast<float>(g % 7) * 0.001f;
        break;
      }
    }
  }
  return v;
}

// A record around owned bars, extended words and parameters. The output is
// prefilled with a marker and guarded on both sides.
struct DirectRecord {
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;
  float p1 = 0.0f, p2 = 0.0f;
  bool hasP2 = true;
  std::vector<float> storage;  // guard, output, guard
  static constexpr size_t kGuard = 8;
  static constexpr uint32_t kMarker = 0x7fc5a5a5u;

  explicit DirectRecord(std::vector<Bar> b) : bars(std::move(b)), ext(bars.size(), ExtBar{}) {}

  // Calls `function` with param1 the constant p1 and param2 the number p2.
  int32_t Call(int32_t (*function)(const CalcRecord&)) {
    storage.assign(bars.size() + 2 * kGuard, FromBits(kMarker));
    CalcRecord r{};
    r.codeText = "";
    r.barCount = static_cast<int32_t>(bars.size());
    r.bars = bars.data();
    r.extBars = ext.data();
    r.param1Start = -1;
    r.param1 = &p1;
    r.param2 = hasP2 ? &p2 : nullptr;
    r.result = storage.data() + kGuard;
    const int32_t result = function(r);
    for (size_t g = 0; g < kGuard; ++g) {
      EXPECT_EQ(kMarker, Bits(storage[g]));
      EXPECT_EQ(kMarker, Bits(storage[storage.size() - 1 - g]));
    }
    return result;
  }
  std::vector<uint32_t> OutBits() const {
    std::vector<uint32_t> bits;
    for (size_t i = kGuard; i + kGuard < storage.size(); ++i) bits.push_back(Bits(storage[i]));
    return bits;
  }
};

// The first element where two outputs differ, for a readable failure.
inline ::testing::AssertionResult SameOutputBits(const std::vector<uint32_t>& fast,
                                                 const std::vector<uint32_t>& literal) {
  if (fast.size() != literal.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < fast.size(); ++i) {
    if (fast[i] != literal[i]) {
      return ::testing::AssertionFailure()
             << "element " << i << ": 0x" << std::hex << fast[i] << " against 0x" << literal[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velt::test
