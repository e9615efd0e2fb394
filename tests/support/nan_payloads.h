// NaNs that can be told apart, and the running sum `sum = sum + term` as x86
// forms it, for tests that check which NaN an arithmetic result carries.
//
// Where both operands of an addition, a multiplication or a division are
// NaN, the result is the first operand's NaN, quieted; where one is, that
// one's; a NaN made from numbers (inf - inf, 0 * inf, 0 / 0, inf / inf) is
// the default NaN. A running sum that starts at +0 and adds its terms one by
// one therefore carries the first NaN term it meets, unless +inf and -inf
// met before it; a float NaN widened to double and narrowed back keeps its
// payload and its sign.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {

inline constexpr uint32_t kQuietBit = 0x00400000u;
inline constexpr uint32_t kDefaultNaNBits = 0xffc00000u;

// Four NaNs of their own: quiet, signalling, negative quiet, negative
// signalling. None is the default NaN or kUntouched.
inline const float kQuietNaN = FromBits(0x7fc0000au);
inline const float kSignallingNaN = FromBits(0x7f80000bu);
inline const float kNegativeNaN = FromBits(0xffc0000cu);
inline const float kNegativeSignallingNaN = FromBits(0xff81000du);
inline const float kPayloadNaNs[] = {kQuietNaN, kSignallingNaN, kNegativeNaN,
                                     kNegativeSignallingNaN};

inline bool IsNaNBits(uint32_t b) { return (b & 0x7fffffffu) > 0x7f800000u; }
// A NaN's bits as an operation passes them on.
inline uint32_t Quieted(float nan) { return Bits(nan) | kQuietBit; }

// The value of `sum = sum + term` over the terms in order, from +0. Finite
// terms must add up exactly (small integers, say) and stay finite.
class OrderedSum {
 public:
  void Add(float term) {
    if (nan_) return;
    const uint32_t b = Bits(term);
    if (IsNaNBits(b)) {
      nan_ = true;
      bits_ = b | kQuietBit;
    } else if (term == kInf || term == -kInf) {
      if (infinite_ && (value_ > 0) != (term > 0)) {
        nan_ = true;
        bits_ = kDefaultNaNBits;
      }
      infinite_ = true;
      value_ = term;
    } else if (!infinite_) {
      value_ += term;
    }
  }
  // The sum divided by n and rounded to float, as an average stores it.
  float Average(int32_t n) const {
    if (nan_) return FromBits(bits_);
    return static_cast<float>(value_ / static_cast<double>(n));
  }
  float Sum() const { return nan_ ? FromBits(bits_) : static_cast<float>(value_); }

 private:
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  bool nan_ = false;
  bool infinite_ = false;
  uint32_t bits_ = 0;
  double value_ = 0.0;
};

// `count` values: mostly small integers, with NaNs of every payload and
// infinities of both signs scattered so that windows and running sums meet
// them in every order (two NaNs, a NaN after an infinity, +inf then -inf).
inline std::vector<float> ScatteredNaNs(int count, uint32_t seed) {
  std::vector<float> v;
  uint32_t s = seed;
  for (int i = 0; i < count; ++i) {
    s = s * 1664525u + 1013904223u;
    const uint32_t g = s >> 24;
    if (g < 48) {
      v.push_back(kPayloadNaNs[g % 4]);
    } else if (g < 64) {
      v.push_back(g % 2 ? std::numeric_limits<float>::infinity()
                        : -std::numeric_limits<float>::infinity());
    } else {
      v.push_back(static_cast<float>(static_cast<int>(g % 9) - 4));
    }
  }
  return v;
}

}  // namespace velt::test
