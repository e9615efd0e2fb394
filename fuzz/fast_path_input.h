// A fast-path case as a few input bytes: which pair of the export table (by
// its entry's name, so that a new row re-aims no input), which way the fast
// path runs (every scratch area taken, the baseline processor, AVX2 without
// AVX-512), the bars as
// a shape expanded from a seed (so that a series of 50,000 bars costs a few
// bytes), and the parameters, at a regime edge of the pair or from the
// input. Read front to back; missing bytes read as 0. The fuzz target
// decodes its inputs with this, the tests replay its corpus with it, and it
// makes the cases of every regime edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "exports/fast_paths.h"
#include "frame/regime_edge.h"
#include "frame/shape.h"
#include "support/fast_calls.h"
#include "support/shaped_bars.h"

namespace velt::fuzz {

// The longest series a case builds (the longest regime edge is about
// 41,000 bars).
inline constexpr int32_t kMostCaseBars = 60000;
// Literal work a case may ask for (additions, tests or draws of the literal
// reference): longer series of costly shapes are cut to fit.
inline constexpr int64_t kMostLiteralWork = 60000000;

// The longest entry name an input may begin with.
inline constexpr size_t kMostNameBytes = 16;

struct FastPathCase {
  const FastPath* pair = nullptr;  // null where the input names no pair
  bool scratchTaken = false;       // every scratch area taken during the fast call
  bool narrower = false;           // the processor taken as no more than `way`
  CpuWay way = CpuWay::Baseline;
  bool shaped = true;    // the parameters the entry's shape asks for
  uint8_t presence = 0;  // otherwise: param1, 2, 3, 4 (bits 0-3), param1 a series (bit 4)
  test::Shape shape = test::Shape::Walk;
  uint32_t seed = 0;
  test::Specials specials;
  int32_t bars = 0;
  int32_t start = 0;      // param1Start of a series
  bool lastIsP1 = false;  // a series' last value is p1
  float p1 = 0, p2 = 0, p3 = 0;
  float host = 0;      // the output's values before the call
  uint32_t state = 1;  // a pair with state: the generator's state
};

class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The bytes before the next ':' (within `most` bytes), and past it; null
  // where there is none.
  const FastPath* Pair(size_t most) {
    for (size_t k = at_; k < size_ && k - at_ <= most; ++k) {
      if (data_[k] != ':') continue;
      const std::string_view name(reinterpret_cast<const char*>(data_ + at_), k - at_);
      at_ = k + 1;
      return FindFastPath(name);
    }
    return nullptr;
  }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A float from the input: mostly small whole numbers and halves, which pass
// the range checks; sometimes a value at the edge of a range; sometimes any
// bits.
inline float NumberFrom(InputBytes& in) {
  static const float kEdges[] = {std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f,
                                 0.0001f,
                                 0.003f,
                                 0.5f,
                                 0.99999f,
                                 1.00001f,
                                 2147483648.0f,
                                 -2147483648.0f,
                                 4294967296.0f,
                                 16777217.0f,
                                 1e9f,
                                 -1e9f,
                                 99.0f,
                                 100.0f,
                                 101.0f,
                                 250.0f,
                                 500.0f,
                                 5000.0f};
  const uint8_t kind = in.Byte();
  if (kind < 96) return static_cast<float>(static_cast<int>(kind) - 16);  // -16 ... 79
  if (kind < 128) return (static_cast<float>(kind) - 112.0f) * 0.5f;      // -8 ... 7.5
  if (kind < 192) return kEdges[(kind - 128u) % (sizeof kEdges / sizeof kEdges[0])];
  return test::FloatOfBits(in.U32());
}

namespace case_detail {

// The window or count the literal reference's work grows with, per bar.
inline int64_t WorkPerBar(const FastPath& pair, const FastPathCase& c) {
  auto whole = [](double d) {
    return d > 0 && d < 1e9        ? static_cast<int64_t>(d)
           : d <= -1e9 || d >= 1e9 ? int64_t{1000000000}
                                   : int64_t{1};
  };
  if (pair.cost == LiteralCost::Bars) return c.bars;
  if (pair.cost == LiteralCost::NearestMatch) {
    // Prices against prices on shapes of few distinct values: the scan ends
    // at a near match. Anything else may scan far (even a walk: its new
    // highs and lows scan every earlier bar).
    const auto price = [](float code) { return code > -1.0f && code < 5.0f; };
    const bool fewValues = c.shape == test::Shape::Ties || c.shape == test::Shape::Plateaus ||
                           c.shape == test::Shape::SignedZeros ||
                           c.shape == test::Shape::Subnormals || c.shape == test::Shape::Tick;
    return fewValues && price(c.p1) && price(c.p2) ? 64 : c.bars;
  }
  switch (pair.window.parameter) {
    case WindowParameter::Param1:
    case WindowParameter::LastOfSeries:
      return whole(c.p1);
    case WindowParameter::Param2:
      return whole(c.p2);
    case WindowParameter::HundredMinusParam1:
      return whole(100.0 - c.p1);
    case WindowParameter::None:
      break;
  }
  return std::max(whole(c.p1), whole(c.p2));
}

}  // namespace case_detail

// The case that `data` describes (no pair where it names none).
inline FastPathCase DecodeCase(const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  FastPathCase c;
  c.pair = in.Pair(kMostNameBytes);
  if (c.pair == nullptr) return c;
  const FastPath& pair = *c.pair;
  const uint8_t flags = in.Byte();
  // Bit 1: a narrower way than the processor's, the baseline, or with bit 0
  // too AVX2 without AVX-512; bit 0 alone: every scratch area taken.
  c.narrower = (flags & 2) != 0;
  c.way = (flags & 1) != 0 ? CpuWay::Avx2 : CpuWay::Baseline;
  c.scratchTaken = (flags & 3) == 1;
  c.shaped = (flags & 4) == 0;
  c.presence = static_cast<uint8_t>(flags >> 3);

  // The length: mostly short (three inputs in four), else at an edge of the
  // pair, or any length.
  const uint8_t lengthMode = in.Byte();
  const uint8_t lengthByte = in.Byte();
  const int deltaBars = in.Byte() % 5 - 2, deltaP1 = in.Byte() % 3 - 1, deltaP2 = in.Byte() % 3 - 1;
  const RegimeEdge* edge = nullptr;
  if (lengthMode < 192) {
    c.bars = lengthByte % 97;
  } else if (lengthMode < 240 && pair.edgeCount > 0) {
    edge = &pair.edges[lengthByte % pair.edgeCount];
  } else {
    // Any length up to the most, shorter ones likelier.
    c.bars = static_cast<int32_t>(in.U16() % (kMostCaseBars + 1)) >> (lengthByte % 8);
  }

  c.shape = static_cast<test::Shape>(in.Byte() % test::kShapes);
  c.seed = in.U32();
  const uint8_t kind = in.Byte(), every = in.Byte(), first = in.Byte(), fields = in.Byte();
  c.specials = {static_cast<test::Specials::Kind>(kind % 3), every < 192 ? 0 : every - 191, first,
                fields};
  const uint8_t start = in.Byte();
  c.start = start < 224 ? 0 : start - 224;
  c.p1 = NumberFrom(in);
  c.p2 = NumberFrom(in);
  c.p3 = NumberFrom(in);
  c.host = NumberFrom(in);
  c.state = in.U32();

  // An edge sets what it names, moved a little to either side.
  if (edge != nullptr) {
    // An edge of the parameters alone: a series a few windows long.
    const EdgeParameters at = AtEdge(pair, *edge, deltaP1, deltaP2);
    c.bars = (edge->bars == RegimeEdge::kAny ? 64 + 2 * at.reach : edge->bars) + deltaBars;
    if (at.p1Set) c.p1 = at.p1;
    if (at.p2Set) c.p2 = at.p2;
    c.lastIsP1 = at.p1Set && SeriesFirst(pair.shape);
  }
  c.bars = c.bars < 0 ? 0 : c.bars > kMostCaseBars ? kMostCaseBars : c.bars;
  const int64_t perBar = case_detail::WorkPerBar(pair, c);
  if (perBar > 0 && static_cast<int64_t>(c.bars) * perBar > kMostLiteralWork) {
    c.bars = static_cast<int32_t>(kMostLiteralWork / perBar);
    if (pair.cost != LiteralCost::Window) {
      while (static_cast<int64_t>(c.bars) * c.bars > kMostLiteralWork) c.bars /= 2;
    }
  }
  return c;
}

// The bytes NumberFrom reads as v.
inline void AppendNumber(std::vector<uint8_t>& b, float v) {
  if (v == static_cast<float>(static_cast<int>(v)) && v >= -16.0f && v <= 79.0f) {
    b.push_back(static_cast<uint8_t>(static_cast<int>(v) + 16));
  } else if (v * 2.0f == static_cast<float>(static_cast<int>(v * 2.0f)) && v >= -8.0f &&
             v <= 7.5f) {
    b.push_back(static_cast<uint8_t>(static_cast<int>(v * 2.0f) + 112));
  } else {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    b.push_back(192);
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
}

// Bytes that decode to edge `edge` of pair `pair`, moved by the deltas, on
// bars of the shape (NaNs in every 13th bar's prices and volume where
// `nans`), with p1, p2 and p3 where the edge leaves them open: the seeds of
// the corpus.
struct EdgeSeed {
  const FastPath* pair;
  size_t edge;
  int deltaBars, deltaP;
  test::Shape shape;
  uint32_t seed;
  bool scratchTaken, baseline, avx2, nans;
  float p1, p2, p3;
};
inline std::vector<uint8_t> EncodeEdgeCase(const EdgeSeed& e) {
  std::vector<uint8_t> b(e.pair->entry, e.pair->entry + std::strlen(e.pair->entry));
  b.push_back(':');
  b.push_back(static_cast<uint8_t>(e.scratchTaken ? 1 : e.baseline ? 2 : e.avx2 ? 3 : 0));
  b.push_back(200);  // an edge
  b.push_back(static_cast<uint8_t>(e.edge));
  b.push_back(static_cast<uint8_t>(e.deltaBars + 2));
  b.push_back(static_cast<uint8_t>(e.deltaP + 1));
  b.push_back(static_cast<uint8_t>(e.deltaP + 1));
  b.push_back(static_cast<uint8_t>(e.shape));
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(e.seed >> (8 * k)));
  b.push_back(0);                                            // NaNs
  b.push_back(static_cast<uint8_t>(e.nans ? 191 + 13 : 0));  // every 13th bar
  b.push_back(5);                                            // from bar 5
  b.push_back(0x0b);  // the close, the open, high and low, the volume
  b.push_back(0);     // a series from bar 0
  AppendNumber(b, e.p1);
  AppendNumber(b, e.p2);
  AppendNumber(b, e.p3);
  AppendNumber(b, 0.0f);                                    // the host's values
  for (int k = 0; k < 4; ++k) b.push_back(k == 0 ? 1 : 0);  // generator state 1
  return b;
}

// The seeds of every regime edge: both sides of every edge of every pair,
// each plain, with every scratch area taken, on the baseline and with AVX2
// but not AVX-512, on shapes
// in turn (for the longest series prices on a tick: the nearest match often
// lies beyond the near bars, and the literal scan stays short). Where an
// edge leaves a parameter open, the entry's plainest call. Made when they
// are needed (the fuzz runs write them first, the tests replay them), never
// kept: a new edge or pair has its seeds at once.
struct NamedInput {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline std::vector<NamedInput> EdgeInputs() {
  std::vector<NamedInput> inputs;
  uint32_t seed = 1;
  for (const FastPath& pair : kFastPaths) {
    const test::FastCallParams* call = test::FirstFastCall(pair.entry);
    const float p1 = call != nullptr ? call->p1 : 5, p2 = call != nullptr ? call->p2 : 4, p3 = 1;
    for (size_t e = 0; e < pair.edgeCount; ++e) {
      for (int delta : {-1, 1}) {
        // Plain, every scratch area taken, the baseline, each on a case of
        // its own; then the plain case again with AVX2 but not AVX-512.
        uint32_t plainSeed = seed;
        for (int way = 0; way < 4; ++way) {
          const uint32_t caseSeed = way == 3 ? plainSeed : seed;
          const bool lengthy = pair.edges[e].bars > 5000;
          const auto shape =
              lengthy ? test::Shape::Tick : static_cast<test::Shape>(caseSeed % test::kShapes);
          const EdgeSeed s{&pair,    e,        delta,    delta,    shape,
                           caseSeed, way == 1, way == 2, way == 3, caseSeed % 4 == 0,
                           p1,       p2,       p3};
          inputs.push_back({std::string("edge-") + pair.entry + "-" + std::to_string(e) + "-" +
                                (delta < 0 ? "below" : "above") + "-" +
                                (way == 0   ? "plain"
                                 : way == 1 ? "scratch-taken"
                                 : way == 2 ? "baseline"
                                            : "avx2"),
                            EncodeEdgeCase(s)});
          if (way == 0) plainSeed = seed;
          if (way < 3) ++seed;
        }
      }
    }
  }
  return inputs;
}

}  // namespace velt::fuzz
