// Bars of a chosen shape, expanded from a seed by a deterministic generator:
// the same (shape, count, seed, specials) give the same bars on every build,
// so that a long series costs a fuzz input or a test case a few numbers.
// Used by the tests and by the fast-path fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/record.h"

namespace velt::test {

enum class Shape : uint8_t {
  Walk,         // a daily random walk in cents, as a host stores prices
  Trend,        // rising or falling a cent a bar, a little noise (few matches)
  Ties,         // a handful of values, zeros of both signs among them
  Plateaus,     // long runs of one price, left and come back to
  SignedZeros,  // zeros of both signs between small whole numbers
  Subnormals,   // multiples of the smallest subnormal, and zeros
  Tick,         // prices on a grid of 0.001 around 10
  Magnitudes,   // signs and magnitudes from 1e-30 to 1e30, subnormals, infinities
};
inline constexpr int kShapes = 8;

inline const char* ShapeName(Shape s) {
  static const char* const kNames[kShapes] = {"walk",         "trend",      "ties", "plateaus",
                                              "signed zeros", "subnormals", "tick", "magnitudes"};
  return kNames[static_cast<int>(s) % kShapes];
}

// NaNs and infinities put at chosen places after the shape is made: every
// `every`-th bar from `first` on (none where every is 0), in the fields
// `fields` selects (bit 0 the close, 1 the open, 2 high and low, 3 the
// volume, 4 the extended words), NaNs of several payloads or infinities of
// both signs or both in turn.
struct Specials {
  enum Kind : uint8_t { NaNs, Infinities, Both };
  Kind kind = NaNs;
  int32_t every = 0;
  int32_t first = 0;
  uint8_t fields = 0x1f;
};

struct ShapedBars {
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;
  std::vector<float> closes;
};

// A small deterministic generator (splitmix64).
class SeedSequence {
 public:
  explicit SeedSequence(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
  }

 private:
  uint64_t state_;
};

inline float FloatOfBits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

namespace shaped_detail {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The value of the shape at bar i, for a field `lane` (0 the close, 1 the
// open, 2 high, 3 low, 4 volume, 5 and up extended words) drawn from g.
inline float Value(Shape shape, int32_t i, int lane, int32_t level, SeedSequence& g) {
  switch (shape) {
    case Shape::Walk:
    case Shape::Trend: {
      // level: the bar's price in cents; the open and the other prices
      // spread around it, the volume a round number.
      if (lane == 0) return static_cast<float>(level) / 100.0f;
      if (lane <= 3) return static_cast<float>(level + g.Between(-30, 30)) / 100.0f;
      if (lane == 4) return static_cast<float>(g.Between(10, 9000)) * 100.0f;
      return static_cast<float>(g.Below(31)) / 10.0f;
    }
    case Shape::Ties: {
      static const float kFew[] = {-0.0f, 0.0f, 1.0f, 1.0f, 2.0f, -1.0f, 2.0f, 0.5f};
      return kFew[g.Below(8)];
    }
    case Shape::Plateaus:
      if (lane >= 4) return static_cast<float>(1 + g.Below(5));
      return static_cast<float>(level) / 100.0f +
             (g.Below(8) == 0 ? 0.001f * static_cast<float>(g.Below(4)) : 0.0f);
    case Shape::SignedZeros: {
      const uint32_t r = g.Below(8);
      return r < 3 ? 0.0f : r < 6 ? -0.0f : static_cast<float>(static_cast<int32_t>(r) - 6);
    }
    case Shape::Subnormals:
      return static_cast<float>(g.Between(-1000, 1000)) * std::numeric_limits<float>::denorm_min() *
             (g.Below(2) ? 1.0f : 4096.0f);
    case Shape::Tick:
      return 10.0f + static_cast<float>(g.Below(41)) * 0.001f;
    case Shape::Magnitudes: {
      static const float kMags[] = {1e-30f, 3e-20f, 1e-10f, 0.5f,   1.0f, 7.25f, 1e5f,
                                    1e10f,  1e20f,  1e30f,  1e-40f, 0.0f, kInf};
      const float m = kMags[g.Below(13)] * (1.0f + static_cast<float>(g.Below(1000)) / 1000.0f);
      return g.Below(2) ? -m : m;
    }
  }
  (void)i;
  return 0.0f;
}

inline float Special(Specials::Kind kind, uint32_t k) {
  static const uint32_t kNaNs[] = {0x7fc00000u, 0xffc00001u, 0x7f800001u /* signalling */,
                                   0x7fa00123u /* signalling */};
  const bool nan = kind == Specials::NaNs || (kind == Specials::Both && k % 2 == 0);
  if (nan) return FloatOfBits(kNaNs[k % 4]);
  return (k / 2) % 2 ? -kInf : kInf;
}

}  // namespace shaped_detail

// `count` daily bars of the shape (noon UTC of day i, wrapping as 32-bit
// time does past 2038), then the specials.
inline ShapedBars MakeShapedBars(Shape shape, int32_t count, uint64_t seed,
                                 Specials specials = {}) {
  ShapedBars s;
  s.bars.resize(static_cast<size_t>(count > 0 ? count : 0));
  s.ext.resize(s.bars.size());
  SeedSequence g(seed * 0x2545f4914f6cdd1dull + static_cast<uint64_t>(shape));
  const int32_t direction = g.Below(2) ? 1 : -1;
  int32_t level = 2000;
  int32_t plateau = 750;
  for (int32_t i = 0; i < count; ++i) {
    switch (shape) {
      case Shape::Walk: {
        const int32_t next = level + g.Between(-20, 20);
        level = next < 100 ? 100 : next;
        break;
      }
      case Shape::Trend:
        level = 100000 + direction * i + (g.Below(16) == 0 ? g.Between(-1, 1) : 0);
        break;
      case Shape::Plateaus:
        if (g.Below(64) == 0) plateau = 700 + static_cast<int32_t>(g.Below(4)) * 50;
        level = (i % 16 == 0 || i < count / 2) ? plateau : 1000 + i % 500;
        break;
      default:
        break;
    }
    Bar& b = s.bars[static_cast<size_t>(i)];
    b.time = static_cast<int32_t>(static_cast<uint32_t>(i) * 86400u + 43200u);
    b.close = shaped_detail::Value(shape, i, 0, level, g);
    b.open = shaped_detail::Value(shape, i, 1, level, g);
    b.high = shaped_detail::Value(shape, i, 2, level, g);
    b.low = shaped_detail::Value(shape, i, 3, level, g);
    b.volume = shaped_detail::Value(shape, i, 4, level, g);
    b.amount = b.volume;
    for (int w = 0; w < 12; ++w)
      s.ext[static_cast<size_t>(i)].word[w] = shaped_detail::Value(shape, i, 5, level, g);
  }
  if (specials.every > 0) {
    uint32_t k = 0;
    for (int32_t i = specials.first; i >= 0 && i < count; i += specials.every) {
      Bar& b = s.bars[static_cast<size_t>(i)];
      const float v = shaped_detail::Special(specials.kind, k++);
      if (specials.fields & 1) b.close = v;
      if (specials.fields & 2) b.open = v;
      if (specials.fields & 4) b.high = b.low = v;
      if (specials.fields & 8) b.volume = b.amount = v;
      if (specials.fields & 16) {
        for (float& w : s.ext[static_cast<size_t>(i)].word) w = v;
      }
    }
  }
  for (const Bar& b : s.bars) s.closes.push_back(b.close);
  return s;
}

}  // namespace velt::test
