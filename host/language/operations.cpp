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
inline uint32_t Unmark(uint32_t b) { return b == kBlank ? kQuietNaN : b; }

// The order of floats, -0 below +0, as signed integers (NaNs are kept out).
inline int32_t Key(float v) {
  const auto s = static_cast<int32_t>(Bits(v));
  return s >= 0 ? s : s ^ 0x7FFFFFFF;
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

template <typename F>
void Binary(const float* a, const float* b, float* out, size_t count, F f) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = Unmark(Bits(f(a[i], b[i])));
    out[i] = FromBits(Bits(a[i]) == kBlank || Bits(b[i]) == kBlank ? kBlank : r);
  }
}

// --- Windows ---------------------------------------------------------------------

// Whether the window [i - n + 1, i] holds a blank, from a running count of
// blanks: blanks[i + 1] - blanks[i + 1 - n].
std::vector<uint32_t> BlankCounts(const float* x, size_t count) {
  std::vector<uint32_t> c(count + 1, 0);
  for (size_t i = 0; i < count; ++i) c[i + 1] = c[i] + (Blank(x[i]) ? 1 : 0);
  return c;
}

// The bit position (power of two) of the lowest and of one past the highest
// set bit of a finite nonzero float's value.
void Span(float v, int* low, int* high) {
  const uint32_t b = Bits(v) & 0x7FFFFFFFu;
  const int exponent = static_cast<int>(b >> 23);
  uint32_t mantissa = b & 0x7FFFFFu;
  int scale = -149;
  if (exponent != 0) {
    mantissa |= 0x800000u;
    scale = exponent - 150;
  }
  *low = scale + std::countr_zero(mantissa);
  *high = scale + static_cast<int>(std::bit_width(mantissa));
}

// The sum of each window of n, in double from the oldest bar, rounded once.
// Where every value is finite and all of them are multiples of one power of
// two small enough that no window sum (nor one value more) needs more than
// 53 bits, every double addition is exact: a sliding sum then gives the
// bits of each window summed afresh.
void SumKernel(const float* x, int32_t n, float* out, size_t count) {
  const size_t w = static_cast<size_t>(n);
  const std::vector<uint32_t> blanks = BlankCounts(x, count);
  auto window_blank = [&](size_t i) { return blanks[i + 1] - blanks[i + 1 - w] != 0; };
  bool exact = true;
  int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
  for (size_t i = 0; i < count && exact; ++i) {
    if (Blank(x[i]) || x[i] == 0.0f) continue;
    if (!std::isfinite(x[i])) {
      exact = false;
      break;
    }
    int l, h;
    Span(x[i], &l, &h);
    low = std::min(low, l);
    high = std::max(high, h);
  }
  // (n + 1) values below 2^high each, in units of 2^low, within 53 bits.
  if (exact && low <= high) exact = high - low + static_cast<int>(std::bit_width(w + 1)) <= 53;

  double s = 0.0;
  for (size_t i = 0; i < count; ++i) {
    if (exact) {
      if (!Blank(x[i])) s += x[i];
      if (i >= w && !Blank(x[i - w])) s -= x[i - w];
    }
    if (i + 1 < w || window_blank(i)) {
      out[i] = BlankValue();
    } else if (exact) {
      out[i] = static_cast<float>(s);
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
void ExtremeKernel(bool highest, const float* x, int32_t n, float* out, size_t count) {
  const size_t w = static_cast<size_t>(n);
  const int32_t none =
      highest ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  auto pick = [highest](int32_t a, int32_t b) { return highest ? std::max(a, b) : std::min(a, b); };
  std::vector<int32_t> key(count), from_start(count), to_end(count);
  for (size_t i = 0; i < count; ++i) key[i] = std::isnan(x[i]) ? none : Key(x[i]);
  for (size_t start = 0; start < count; start += w) {
    const size_t end = std::min(count, start + w);
    from_start[start] = key[start];
    for (size_t i = start + 1; i < end; ++i) from_start[i] = pick(from_start[i - 1], key[i]);
    to_end[end - 1] = key[end - 1];
    for (size_t i = end - 1; i > start; --i) to_end[i - 1] = pick(to_end[i], key[i - 1]);
  }
  const std::vector<uint32_t> blanks = BlankCounts(x, count);
  size_t last_nan = std::numeric_limits<size_t>::max();  // the newest NaN so far
  for (size_t i = 0; i < count; ++i) {
    if (std::isnan(x[i]) && !Blank(x[i])) last_nan = i;
    if (i + 1 < w || blanks[i + 1] - blanks[i + 1 - w] != 0) {
      out[i] = BlankValue();
    } else if (last_nan != std::numeric_limits<size_t>::max() && last_nan + w > i) {
      out[i] = x[last_nan];
    } else {
      out[i] = OfKey(pick(to_end[i + 1 - w], from_start[i]));
    }
  }
}

void HeldKernel(const float* c, int32_t n, float* out, size_t count) {
  const size_t w = static_cast<size_t>(n);
  size_t trues = 0, blanks = 0;
  for (size_t i = 0; i < count; ++i) {
    trues += Truth(c[i]) ? 1 : 0;
    blanks += Blank(c[i]) ? 1 : 0;
    if (i >= w) {
      trues -= Truth(c[i - w]) ? 1 : 0;
      blanks -= Blank(c[i - w]) ? 1 : 0;
    }
    out[i] = i + 1 < w || blanks != 0 ? BlankValue() : static_cast<float>(trues);
  }
}

void SinceKernel(const float* c, float* out, size_t count) {
  bool seen = false;
  size_t last = 0;
  for (size_t i = 0; i < count; ++i) {
    if (Truth(c[i])) {
      seen = true;
      last = i;
    }
    out[i] = Blank(c[i]) || !seen ? BlankValue() : static_cast<float>(i - last);
  }
}

void TotalKernel(const float* x, float* out, size_t count) {
  size_t i = 0;
  for (; i < count && Blank(x[i]); ++i) out[i] = BlankValue();
  double s = 0.0;
  for (; i < count && !Blank(x[i]); ++i) {
    s += x[i];
    out[i] = FromBits(Unmark(Bits(static_cast<float>(s))));
  }
  for (; i < count; ++i) out[i] = BlankValue();
}

void CrossKernel(bool up, const float* a, const float* b, float* out, size_t count) {
  if (count > 0) out[0] = BlankValue();
  for (size_t i = 1; i < count; ++i) {
    if (Blank(a[i]) || Blank(b[i]) || Blank(a[i - 1]) || Blank(b[i - 1])) {
      out[i] = BlankValue();
      continue;
    }
    const bool now = up ? a[i] > b[i] : a[i] < b[i];
    const bool before = up ? a[i - 1] <= b[i - 1] : a[i - 1] >= b[i - 1];
    out[i] = now && before ? 1.0f : 0.0f;
  }
}

float Extreme(bool larger, float a, float b) {
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;
  return (Key(a) < Key(b)) == larger ? b : a;
}

}  // namespace

bool Truth(float v) { return v != 0.0f && !std::isnan(v); }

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

void ArithKernel(Arith op, const float* a, const float* b, float* out, size_t count) {
  switch (op) {
    case Arith::Add:
      return Binary(a, b, out, count, [](float x, float y) {
        return static_cast<float>(static_cast<double>(x) + static_cast<double>(y));
      });
    case Arith::Subtract:
      return Binary(a, b, out, count, [](float x, float y) {
        return static_cast<float>(static_cast<double>(x) - static_cast<double>(y));
      });
    case Arith::Multiply:
      return Binary(a, b, out, count, [](float x, float y) {
        return static_cast<float>(static_cast<double>(x) * static_cast<double>(y));
      });
    case Arith::Divide:
      return Binary(a, b, out, count, [](float x, float y) {
        return static_cast<float>(static_cast<double>(x) / static_cast<double>(y));
      });
  }
}

void CompareKernel(Compare op, const float* a, const float* b, float* out, size_t count) {
  auto one = [](bool t) { return t ? 1.0f : 0.0f; };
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

void LogicKernel(bool is_and, const float* a, const float* b, float* out, size_t count) {
  if (is_and) {
    Binary(a, b, out, count, [](float x, float y) { return Truth(x) && Truth(y) ? 1.0f : 0.0f; });
  } else {
    Binary(a, b, out, count, [](float x, float y) { return Truth(x) || Truth(y) ? 1.0f : 0.0f; });
  }
}

void NotKernel(const float* a, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = Blank(a[i]) ? a[i] : Truth(a[i]) ? 0.0f : 1.0f;
}

void NegateKernel(const float* a, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t b = Bits(a[i]);
    out[i] = FromBits(b == kBlank ? kBlank : Unmark(b ^ 0x80000000u));
  }
}

void OperationKernel(SeriesOp op, const float* const* in, int32_t n, float* out, size_t count) {
  switch (op) {
    case SeriesOp::Back: {
      const size_t w = static_cast<size_t>(n);
      for (size_t i = 0; i < count; ++i) out[i] = i < w ? BlankValue() : in[0][i - w];
      return;
    }
    case SeriesOp::Cross:
      return CrossKernel(true, in[0], in[1], out, count);
    case SeriesOp::CrossDown:
      return CrossKernel(false, in[0], in[1], out, count);
    case SeriesOp::Since:
      return SinceKernel(in[0], out, count);
    case SeriesOp::Held:
      return HeldKernel(in[0], n, out, count);
    case SeriesOp::Sum:
      return SumKernel(in[0], n, out, count);
    case SeriesOp::Highest:
      return ExtremeKernel(true, in[0], n, out, count);
    case SeriesOp::Lowest:
      return ExtremeKernel(false, in[0], n, out, count);
    case SeriesOp::Total:
      return TotalKernel(in[0], out, count);
    case SeriesOp::Abs:
      for (size_t i = 0; i < count; ++i) {
        const uint32_t b = Bits(in[0][i]);
        out[i] = FromBits(b == kBlank ? kBlank : Unmark(b & 0x7FFFFFFFu));
      }
      return;
    case SeriesOp::Max:
    case SeriesOp::Min: {
      const bool larger = op == SeriesOp::Max;
      for (size_t i = 0; i < count; ++i) {
        const float a = in[0][i], b = in[1][i];
        out[i] = Blank(a) || Blank(b) ? BlankValue() : Extreme(larger, a, b);
      }
      return;
    }
    case SeriesOp::Choose:
      for (size_t i = 0; i < count; ++i) {
        const float c = in[0][i];
        out[i] = Blank(c) ? c : Truth(c) ? in[1][i] : in[2][i];
      }
      return;
  }
}

}  // namespace velt::host
