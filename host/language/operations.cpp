// The kernels of the script language's operators and series operations.
//
// Invariant: element i of every output is a function of elements 0 ... i of
// the inputs only; a blank input element that takes part gives a blank; each
// value is formed in double precision from the float inputs and rounded once
// to float. Where a fast form is used (the sliding sum), it is used only
// where it gives the very bits of the literal form (each window summed
// afresh, oldest bar first).
//
// Worked example, x = 1, 2, blank, 4, 5, 6 (bars 0 to 5):
//   sum(x, 2)     = blank, 3, blank, blank, 9, 11
//   back(x, 1)    = blank, 1, 2, blank, 4, 5     (a blank moves as it is)
//   highest(x, 3) = blank, blank, blank, blank, blank, 6
//   held(x > 3, 2) = blank, 0, blank, blank, 2, 2
//   since(x > 4)  = blank, blank, blank, blank, 0, 0  (blank before it was ever true)
//   total(x)      = 1, 3, blank, blank, blank, blank (a blank after the first value ends it)
//   x / 0         = inf, inf, blank, inf, inf, inf
#include "host/language/operations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/core/text.h"

// Natively on x86-64 the kernels are also built for AVX2 and chosen at run
// time; the arithmetic is the same IEEE arithmetic in wider registers.
// (Not under ThreadSanitizer, whose runtime is not yet up when the loader
// makes that choice.)
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELT_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELT_NO_CLONES
#endif
#if defined(__x86_64__) && defined(__linux__) && !defined(VELT_NO_CLONES)
#define VELT_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define VELT_WIDE
#endif

namespace velt::host {

namespace {

constexpr uint32_t kBlank = kUntouchedBits;
constexpr uint32_t kQuietNaN = 0x7FC00000u;

inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
inline float FromBits(uint32_t b) { return std::bit_cast<float>(b); }
inline bool Blank(float v) { return Bits(v) == kBlank; }
inline float BlankValue() { return FromBits(kBlank); }

// A computed value never reads as a blank: a NaN that happens to carry the
// marker's bits becomes the plain quiet NaN.
inline uint32_t Select(bool c, uint32_t a, uint32_t b) {  // c ? a : b, without a branch
  const uint32_t m = 0u - static_cast<uint32_t>(c);
  return (a & m) | (b & ~m);
}
inline uint32_t Unmark(uint32_t b) { return Select(b == kBlank, kQuietNaN, b); }
constexpr uint32_t kOne = 0x3F800000u;  // 1.0f

// The order of floats, -0 below +0, as signed integers (NaNs are kept out).
inline int32_t Key(float v) {
  const auto s = static_cast<int32_t>(Bits(v));
  return s ^ ((s >> 31) & 0x7FFFFFFF);
}
inline float OfKey(int32_t k) {
  return FromBits(static_cast<uint32_t>(k >= 0 ? k : k ^ 0x7FFFFFFF));
}

constexpr OperationInfo kOperations[] = {
    {"back", SeriesOp::Back, 1, true, true, "back(x, n)",
     "x n bars back (blank on the first n bars)"},
    {"cross", SeriesOp::Cross, 2, false, true, "cross(a, b)",
     "1 on a bar where a crosses above b (a > b, and a <= b on the bar before), else 0"},
    {"cross_down", SeriesOp::CrossDown, 2, false, true, "cross_down(a, b)",
     "1 on a bar where a crosses below b (a < b, and a >= b on the bar before), else 0"},
    {"since", SeriesOp::Since, 1, false, true, "since(c)",
     "bars since c was last true (0 on a bar where it is; blank before it ever was)"},
    {"held", SeriesOp::Held, 1, true, true, "held(c, n)",
     "on how many of the last n bars c was true"},
    {"sum", SeriesOp::Sum, 1, true, true, "sum(x, n)", "the sum of the last n bars"},
    {"highest", SeriesOp::Highest, 1, true, true, "highest(x, n)",
     "the highest of the last n bars"},
    {"lowest", SeriesOp::Lowest, 1, true, true, "lowest(x, n)", "the lowest of the last n bars"},
    {"total", SeriesOp::Total, 1, false, true, "total(x)",
     "the running total from the first value of x"},
    {"abs", SeriesOp::Abs, 1, false, false, "abs(x)", "the absolute value"},
    {"max", SeriesOp::Max, 2, false, false, "max(a, b)", "the larger of a and b"},
    {"min", SeriesOp::Min, 2, false, false, "min(a, b)", "the smaller of a and b"},
    {"choose", SeriesOp::Choose, 3, false, false, "choose(c, a, b)", "a where c is true, else b"},
};

// --- The element-wise operators ------------------------------------------------

// One operator element by element, without a branch: a blank on either side
// gives a blank, a computed value never the marker.
template <typename F>
void Binary(const float* a, const float* b, float* out, size_t count, F f) {
  for (size_t i = 0; i < count; ++i) {
    const float x = a[i], y = b[i];
    const uint32_t r = Unmark(f(x, y));
    const bool blank = (Bits(x) == kBlank) | (Bits(y) == kBlank);
    out[i] = FromBits(Select(blank, kBlank, r));
  }
}

inline bool True(float v) { return (v < 0.0f) | (v > 0.0f); }  // neither 0 nor NaN

template <typename T>
T* Room(std::vector<T>* v, size_t n) {
  if (v->size() < n) v->resize(n);
  return v->data();
}

// --- Windows ---------------------------------------------------------------------

// Whether sums of up to `terms` values of x, blanks left out, are exact in
// double at every step: every value finite and all of them multiples of one
// power of two 2^low small enough that `terms` of them need at most 53 bits.
// Then the sum of any run of them is a whole number of units 2^low below
// 2^53, whatever the order of the additions.
VELT_WIDE bool ExactUnits(const float* x, size_t count, size_t terms, int* low_out,
                          bool* blanks = nullptr) {
  // Each value's lowest and highest bit from its exponent and mantissa: the
  // mantissa's lowest set bit and its width read off the exponents of the
  // floats they make (exact below 2^24), without a branch.
  int32_t low = std::numeric_limits<int32_t>::max(), high = std::numeric_limits<int32_t>::min();
  uint32_t bad = 0, blank_seen = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t b = Bits(x[i]), a = b & 0x7FFFFFFFu, e = a >> 23;
    const uint32_t normal = 0u - static_cast<uint32_t>(e != 0);  // all ones for a normal value
    const uint32_t mantissa = (a & 0x7FFFFFu) | (normal & 0x800000u);
    const int32_t scale =
        static_cast<int32_t>(Select(e != 0, e - 150, static_cast<uint32_t>(-149)));
    const uint32_t lowest = mantissa & (0u - mantissa);
    const int32_t zeros =
        static_cast<int32_t>(Bits(static_cast<float>(static_cast<int32_t>(lowest))) >> 23) - 127;
    const int32_t width =
        static_cast<int32_t>(Bits(static_cast<float>(static_cast<int32_t>(mantissa))) >> 23) - 126;
    const uint32_t blank = static_cast<uint32_t>(b == kBlank);
    const uint32_t value = (blank ^ 1u) & static_cast<uint32_t>(a != 0);
    const uint32_t finite = static_cast<uint32_t>(e != 255);
    bad |= value & (finite ^ 1u);
    blank_seen |= blank;
    const bool counted = (value & finite) != 0;
    low = std::min(low, static_cast<int32_t>(
                            Select(counted, static_cast<uint32_t>(scale + zeros), 0x7FFFFFFFu)));
    high = std::max(high, static_cast<int32_t>(
                              Select(counted, static_cast<uint32_t>(scale + width), 0x80000000u)));
  }
  const bool bad_seen = bad != 0;
  if (blanks != nullptr) *blanks = blank_seen != 0;
  if (bad_seen) return false;
  *low_out = low <= high ? low : 0;
  return low > high || high - low + static_cast<int>(std::bit_width(terms)) <= 53;
}

// Running totals of x in units of 2^low (blanks as 0), modulo 2^64: the
// difference of two is the exact sum of the values between them.
VELT_WIDE const uint64_t* UnitTotals(const float* x, size_t count, int low, Workspace* room) {
  uint64_t* totals = Room(&room->totals, count + 1);
  const double scale = std::ldexp(1.0, -low);
  uint64_t t = 0;
  totals[0] = 0;
  for (size_t i = 0; i < count; ++i) {
    const double units = static_cast<double>(FromBits(Select(Blank(x[i]), 0u, Bits(x[i])))) * scale;
    t += static_cast<uint64_t>(static_cast<int64_t>(units));
    totals[i + 1] = t;
  }
  return totals;
}

inline float OfUnits(uint64_t difference, double unit) {
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(difference)) * unit);
}

// The sum of each window of n, in double from the oldest bar, rounded once.
// Where the sums are exact (ExactUnits), the window sums are differences of
// running totals in whole units: the bits of each window summed afresh.
VELT_WIDE void SumKernel(const float* x, int32_t n, float* out, size_t count, Workspace* room) {
  const size_t w = static_cast<size_t>(n);
  int low = 0;
  bool any_blank = false;
  const bool exact = ExactUnits(x, count, w, &low, &any_blank);
  const uint64_t* totals = exact ? UnitTotals(x, count, low, room) : nullptr;
  const double unit = std::ldexp(1.0, low);
  if (exact && !any_blank) {
    const size_t first = std::min(count, w - 1);
    std::fill(out, out + first, BlankValue());
    for (size_t i = first; i < count; ++i)
      out[i] = OfUnits(totals[i + 1] - totals[i + 1 - w], unit);
    return;
  }
  size_t blanks = 0;
  for (size_t i = 0; i < count; ++i) {
    blanks += Blank(x[i]) ? 1 : 0;
    if (i >= w) blanks -= Blank(x[i - w]) ? 1 : 0;
    if (i + 1 < w || blanks != 0) {
      out[i] = BlankValue();
    } else if (exact) {
      out[i] = OfUnits(totals[i + 1] - totals[i + 1 - w], unit);
    } else {
      double fresh = 0.0;
      for (size_t j = i + 1 - w; j <= i; ++j) fresh += x[j];
      out[i] = FromBits(Unmark(Bits(static_cast<float>(fresh))));
    }
  }
}

// The highest (or lowest) of each window of n: blank where the window holds
// a blank, its newest NaN where it holds a NaN, else the extreme in the
// order of floats (+0 above -0). Blocks of n: within each, the running
// extreme from its start and from its end; a window is the end part of one
// block and the start part of the next (van Herk, Gil and Werman).
template <bool kHighest>
[[gnu::always_inline]] inline void ExtremeLoop(const float* x, size_t w, float* out, size_t count,
                                               Workspace* room) {
  constexpr int32_t kNone =
      kHighest ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  auto pick = [](int32_t a, int32_t b) { return kHighest ? std::max(a, b) : std::min(a, b); };
  int32_t* key = Room(&room->keys, count);
  int32_t* from_start = Room(&room->from_start, count);
  int32_t* to_end = Room(&room->to_end, count);
  bool special = false;  // a NaN or a blank somewhere
  for (size_t i = 0; i < count; ++i) {
    const bool nan = x[i] != x[i];
    key[i] = nan ? kNone : Key(x[i]);
    special |= nan;
  }
  for (size_t start = 0; start < count; start += w) {
    const size_t end = std::min(count, start + w);
    int32_t run = kNone;
    for (size_t i = start; i < end; ++i) {
      run = pick(run, key[i]);
      from_start[i] = run;
    }
    run = kNone;
    for (size_t i = end; i > start; --i) {
      run = pick(run, key[i - 1]);
      to_end[i - 1] = run;
    }
  }
  const size_t first = std::min(count, w - 1);
  std::fill(out, out + first, BlankValue());
  if (!special) {
    for (size_t i = first; i < count; ++i) out[i] = OfKey(pick(to_end[i + 1 - w], from_start[i]));
    return;
  }
  size_t blanks = 0, last_nan = 0;
  bool nan_seen = false;
  for (size_t i = 0; i < count; ++i) {
    blanks += Blank(x[i]) ? 1 : 0;
    if (i >= w) blanks -= Blank(x[i - w]) ? 1 : 0;
    if (std::isnan(x[i]) && !Blank(x[i])) {
      last_nan = i;
      nan_seen = true;
    }
    if (i + 1 < w || blanks != 0) {
      out[i] = BlankValue();
    } else if (nan_seen && last_nan + w > i) {
      out[i] = x[last_nan];
    } else {
      out[i] = OfKey(pick(to_end[i + 1 - w], from_start[i]));
    }
  }
}

VELT_WIDE void ExtremeKernel(bool highest, const float* x, int32_t n, float* out, size_t count,
                             Workspace* room) {
  const size_t w = static_cast<size_t>(n);
  if (highest) {
    ExtremeLoop<true>(x, w, out, count, room);
  } else {
    ExtremeLoop<false>(x, w, out, count, room);
  }
}

// held: running totals of (true, blank) as the low and high halves of one
// 64-bit word, so that a window's counts are one difference; the totals are
// the one step from bar to bar, the rest element by element.
VELT_WIDE void HeldKernel(const float* c, int32_t n, float* out, size_t count, Workspace* room) {
  const size_t w = static_cast<size_t>(n);
  uint64_t* totals = Room(&room->totals, count + 1);
  for (size_t i = 0; i < count; ++i) {
    totals[i + 1] = static_cast<uint64_t>(True(c[i])) | (static_cast<uint64_t>(Blank(c[i])) << 32);
  }
  totals[0] = 0;
  for (size_t i = 0; i < count; ++i) totals[i + 1] += totals[i];
  const size_t first = std::min(count, w - 1);
  std::fill(out, out + first, BlankValue());
  for (size_t i = first; i < count; ++i) {
    const uint64_t d = totals[i + 1] - totals[i + 1 - w];
    const uint32_t trues = static_cast<uint32_t>(d), blanks = static_cast<uint32_t>(d >> 32);
    out[i] = FromBits(Select(blanks != 0, kBlank, Bits(static_cast<float>(trues))));
  }
}

// since: the last true bar up to each bar is a running maximum of the bars
// where c is true; the running maximum is the one step from bar to bar.
VELT_WIDE void SinceKernel(const float* c, float* out, size_t count, Workspace* room) {
  int32_t* last = Room(&room->from_start, count);
  for (size_t i = 0; i < count; ++i) last[i] = True(c[i]) ? static_cast<int32_t>(i) : -1;
  int32_t run = -1;
  for (size_t i = 0; i < count; ++i) {
    run = std::max(run, last[i]);
    last[i] = run;
  }
  for (size_t i = 0; i < count; ++i) {
    const bool blank = Blank(c[i]) | (last[i] < 0);
    out[i] = FromBits(
        Select(blank, kBlank, Bits(static_cast<float>(static_cast<int32_t>(i) - last[i]))));
  }
}

// The running total from the first value: in whole units where the sums are
// exact (the bits of the double total, added bar by bar), else in double.
VELT_WIDE void TotalKernel(const float* x, float* out, size_t count, Workspace* room) {
  size_t first = 0;
  for (; first < count && Blank(x[first]); ++first) out[first] = BlankValue();
  size_t end = first;
  while (end < count && !Blank(x[end])) ++end;
  const size_t n = end - first;
  int low = 0;
  if (ExactUnits(x + first, n, n + 1, &low)) {
    const uint64_t* totals = UnitTotals(x + first, n, low, room);
    const double unit = std::ldexp(1.0, low);
    for (size_t i = 0; i < n; ++i) out[first + i] = OfUnits(totals[i + 1], unit);
  } else {
    double s = 0.0;
    for (size_t i = first; i < end; ++i) {
      s += x[i];
      out[i] = FromBits(Unmark(Bits(static_cast<float>(s))));
    }
  }
  for (size_t i = end; i < count; ++i) out[i] = BlankValue();
}

template <bool kUp>
[[gnu::always_inline]] inline void CrossLoop(const float* a, const float* b, float* out,
                                             size_t count) {
  if (count > 0) out[0] = BlankValue();
  for (size_t i = 1; i < count; ++i) {
    const bool blank = (Bits(a[i]) == kBlank) | (Bits(b[i]) == kBlank) |
                       (Bits(a[i - 1]) == kBlank) | (Bits(b[i - 1]) == kBlank);
    const bool now = kUp ? a[i] > b[i] : a[i] < b[i];
    const bool before = kUp ? a[i - 1] <= b[i - 1] : a[i - 1] >= b[i - 1];
    out[i] = FromBits(Select(blank, kBlank, Select(now & before, kOne, 0u)));
  }
}

VELT_WIDE void CrossKernel(bool up, const float* a, const float* b, float* out, size_t count) {
  if (up) {
    CrossLoop<true>(a, b, out, count);
  } else {
    CrossLoop<false>(a, b, out, count);
  }
}

}  // namespace

bool Truth(float v) { return True(v); }

const OperationInfo* FindOperation(const std::string& name) {
  for (const OperationInfo& o : kOperations) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

const OperationInfo& InfoOf(SeriesOp op) {
  for (const OperationInfo& o : kOperations) {
    if (o.op == op) return o;
  }
  return kOperations[0];
}

const OperationInfo* Operations(size_t* count) {
  *count = std::size(kOperations);
  return kOperations;
}

// In float: for + - * / the float result is the double one rounded once to
// float (double holds more than twice float's precision, and then rounding
// twice is rounding once), NaNs' payloads included.
VELT_WIDE void ArithKernel(Arith op, const float* a, const float* b, float* out, size_t count) {
  switch (op) {
    case Arith::Add:
      return Binary(a, b, out, count, [](float x, float y) { return Bits(x + y); });
    case Arith::Subtract:
      return Binary(a, b, out, count, [](float x, float y) { return Bits(x - y); });
    case Arith::Multiply:
      return Binary(a, b, out, count, [](float x, float y) { return Bits(x * y); });
    case Arith::Divide:
      return Binary(a, b, out, count, [](float x, float y) { return Bits(x / y); });
  }
}

VELT_WIDE void CompareKernel(Compare op, const float* a, const float* b, float* out, size_t count) {
  auto one = [](bool t) { return Select(t, kOne, 0u); };
  switch (op) {
    case Compare::Less:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x < y); });
    case Compare::LessEqual:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x <= y); });
    case Compare::Greater:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x > y); });
    case Compare::GreaterEqual:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x >= y); });
    case Compare::Equal:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x == y); });
    case Compare::NotEqual:
      return Binary(a, b, out, count, [&](float x, float y) { return one(x < y || x > y); });
  }
}

VELT_WIDE void LogicKernel(bool is_and, const float* a, const float* b, float* out, size_t count) {
  if (is_and) {
    Binary(a, b, out, count, [](float x, float y) { return Select(True(x) & True(y), kOne, 0u); });
  } else {
    Binary(a, b, out, count, [](float x, float y) { return Select(True(x) | True(y), kOne, 0u); });
  }
}

VELT_WIDE void NotKernel(const float* a, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out[i] = FromBits(Select(Blank(a[i]), kBlank, Select(True(a[i]), 0u, kOne)));
  }
}

VELT_WIDE void NegateKernel(const float* a, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t b = Bits(a[i]);
    out[i] = FromBits(Select(b == kBlank, kBlank, Unmark(b ^ 0x80000000u)));
  }
}

VELT_WIDE void OperationKernel(SeriesOp op, const float* const* in, int32_t n, float* out,
                               size_t count, Workspace* room) {
  Workspace own;
  if (room == nullptr) room = &own;
  switch (op) {
    case SeriesOp::Back: {
      const size_t w = std::min(count, static_cast<size_t>(n));
      std::fill(out, out + w, BlankValue());
      std::copy(in[0], in[0] + (count - w), out + w);
      return;
    }
    case SeriesOp::Cross:
      return CrossKernel(true, in[0], in[1], out, count);
    case SeriesOp::CrossDown:
      return CrossKernel(false, in[0], in[1], out, count);
    case SeriesOp::Since:
      return SinceKernel(in[0], out, count, room);
    case SeriesOp::Held:
      return HeldKernel(in[0], n, out, count, room);
    case SeriesOp::Sum:
      return SumKernel(in[0], n, out, count, room);
    case SeriesOp::Highest:
      return ExtremeKernel(true, in[0], n, out, count, room);
    case SeriesOp::Lowest:
      return ExtremeKernel(false, in[0], n, out, count, room);
    case SeriesOp::Total:
      return TotalKernel(in[0], out, count, room);
    case SeriesOp::Abs:
      for (size_t i = 0; i < count; ++i) {
        const uint32_t b = Bits(in[0][i]);
        out[i] = FromBits(Select(b == kBlank, kBlank, Unmark(b & 0x7FFFFFFFu)));
      }
      return;
    case SeriesOp::Max:
    case SeriesOp::Min: {
      const bool larger = op == SeriesOp::Max;
      for (size_t i = 0; i < count; ++i) {
        const float a = in[0][i], b = in[1][i];
        const bool take_b = larger ? Key(b) > Key(a) : Key(b) < Key(a);
        uint32_t r = Select(take_b, Bits(b), Bits(a));
        r = Select(std::isnan(b), Bits(b), r);
        r = Select(std::isnan(a), Bits(a), r);
        out[i] = FromBits(Select((Bits(a) == kBlank) | (Bits(b) == kBlank), kBlank, r));
      }
      return;
    }
    case SeriesOp::Choose:
      for (size_t i = 0; i < count; ++i) {
        const float c = in[0][i];
        const uint32_t r = Select(True(c), Bits(in[1][i]), Bits(in[2][i]));
        out[i] = FromBits(Select(Blank(c), kBlank, r));
      }
      return;
  }
}

}  // namespace velt::host
