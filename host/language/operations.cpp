// The kernels of the script language's operators and series operations.
//
// Invariant: element i of every output is a function of elements 0 ... i of
// the inputs only; a blank input element that takes part gives a blank; each
// value is formed in double precision from the float inputs and rounded once
// to float. The counts and extremes, which round nothing, are worked eight
// or sixteen bars at a time; the sums by running sums in vector lanes, run
// by run, kept only where the run's values show that no addition of them
// rounded, which gives the very bits of the literal form (each window summed
// afresh, oldest bar first; the total added bar by bar), and by the literal
// form elsewhere.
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
#include <utility>
#include <vector>

#include "host/core/text.h"

// Natively on x86-64 the kernels are also built for AVX2, some for AVX-512
// (x86-64-v4) too, and chosen at run time; the arithmetic is the same IEEE
// arithmetic in wider registers.
// (Not under ThreadSanitizer, whose runtime is not yet up when the loader
// makes that choice, nor under clang, which refuses to pass the AVX2
// clones' vectors to the inlined helpers they share with the others, nor
// where the build defines VELT_NO_CLONES to build them once for the
// processor its flags name, as the tests of each build do.)
#if defined(__clang__)
#define VELT_NO_CLONES
#endif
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
// Those that gain from AVX-512 masks and blends (the element-wise loops and
// held lose a little there).
#define VELT_WIDE_512 __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define VELT_AVX512_ALIGN  // lanes moved by valignq / valignd (After, MovedUp)
// The kernels over windows and runs are written for any number of lanes and
// built in lanes of sixteen for AVX-512 (one register) and of eight for the
// others; the loader chooses one as it chooses a clone.
#define VELT_BY_LANES(kernel, params, ...)               \
  [[gnu::target("arch=x86-64-v4")]] void kernel params { \
    constexpr size_t kLanes = 16;                        \
    __VA_ARGS__;                                         \
  }                                                      \
  [[gnu::target("avx2")]] void kernel params {           \
    constexpr size_t kLanes = 8;                         \
    __VA_ARGS__;                                         \
  }                                                      \
  [[gnu::target("default")]] void kernel params {        \
    constexpr size_t kLanes = 8;                         \
    __VA_ARGS__;                                         \
  }
#else
#define VELT_WIDE
#define VELT_WIDE_512
#define VELT_BY_LANES(kernel, params, ...) \
  void kernel params {                     \
    constexpr size_t kLanes = 8;           \
    __VA_ARGS__;                           \
  }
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

// --- Vectors ---------------------------------------------------------------------

// Eight 32-bit lanes, or four doubles, in the compiler's generic vectors: one
// register in the AVX2 clones, two SSE2 registers elsewhere. The arithmetic
// in them is the IEEE arithmetic of the scalars, lane by lane.
// (Vectors pass between this file's own inlined helpers only, so the note
// that 32-byte vectors pass differently with and without AVX does not apply.)
#pragma GCC diagnostic ignored "-Wpsabi"
using I32x8 = int32_t __attribute__((vector_size(32)));
using F32x8 = float __attribute__((vector_size(32)));
using F32x4 = float __attribute__((vector_size(16)));
using I32x4 = int32_t __attribute__((vector_size(16)));
using F64x4 = double __attribute__((vector_size(32)));

template <typename V, typename T>
[[gnu::always_inline]] inline V Load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V, typename T>
[[gnu::always_inline]] inline void Store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline I32x8 Splat(int32_t v) { return I32x8{} + v; }  // one broadcast
[[gnu::always_inline]] inline I32x8 Pick(I32x8 m, I32x8 a, I32x8 b) { return m ? a : b; }
[[gnu::always_inline]] inline bool Any(I32x8 m) {
  uint64_t part[4];
  std::memcpy(part, &m, sizeof part);
  return (part[0] | part[1] | part[2] | part[3]) != 0;
}
[[gnu::always_inline]] inline I32x8 BlankMask(F32x8 v) {
  return std::bit_cast<I32x8>(v) == Splat(static_cast<int32_t>(kBlank));
}
[[gnu::always_inline]] inline I32x8 TrueMask(F32x8 v) {  // neither 0 nor NaN
  const F32x8 zero{};
  return (v < zero) | (v > zero);
}
[[gnu::always_inline]] inline I32x8 Last(I32x8 v) {
  return __builtin_shufflevector(v, v, 7, 7, 7, 7, 7, 7, 7, 7);
}
[[gnu::always_inline]] inline F64x4 Last(F64x4 v) {
  return __builtin_shufflevector(v, v, 3, 3, 3, 3);
}

struct Add {
  I32x8 operator()(I32x8 a, I32x8 b) const { return a + b; }
};
struct Larger {
  template <typename V>
  [[gnu::always_inline]] V operator()(V a, V b) const {
    return a > b ? a : b;
  }
};
struct Smaller {
  template <typename V>
  [[gnu::always_inline]] V operator()(V a, V b) const {
    return a < b ? a : b;
  }
};

// Lane l becomes f(v[0], ..., v[l]), `none` being f's neutral element: three
// steps of lanes moved by 1, 2, 4.
template <typename F>
[[gnu::always_inline]] inline I32x8 ScanUp(I32x8 v, I32x8 none, F f) {
  v = f(v, __builtin_shufflevector(v, none, 8, 0, 1, 2, 3, 4, 5, 6));
  v = f(v, __builtin_shufflevector(v, none, 8, 9, 0, 1, 2, 3, 4, 5));
  return f(v, __builtin_shufflevector(v, none, 8, 9, 10, 11, 0, 1, 2, 3));
}
// The running sums of four doubles, lowest lane first.
[[gnu::always_inline]] inline F64x4 ScanSum(F64x4 v) {
  const F64x4 zero{};
  v += __builtin_shufflevector(v, zero, 4, 0, 1, 2);
  return v + __builtin_shufflevector(v, zero, 4, 5, 0, 1);
}

template <typename T>
T* Room(std::vector<T>* v, size_t n) {
  if (v->size() < n) v->resize(n);
  return v->data();
}

// N lanes of 32 bits, and N / 2 doubles, for the kernels built per number of
// lanes (VELT_BY_LANES).
template <size_t N>
struct Lanes {
  typedef int32_t I __attribute__((vector_size(4 * N)));
  typedef uint32_t U __attribute__((vector_size(4 * N)));
  typedef float F __attribute__((vector_size(4 * N)));
  typedef float H __attribute__((vector_size(2 * N)));   // N / 2 floats
  typedef double D __attribute__((vector_size(4 * N)));  // N / 2 doubles
  static constexpr auto kAll = std::make_index_sequence<N>();
  static constexpr auto kHalf = std::make_index_sequence<N / 2>();
};

// Lane l of the result is lane l - S of v, lane l + count - S of `before`
// (the vector before it) for l < S. In sixteen lanes (AVX-512) this is one
// valignd, which the compiler does not choose for the generic form: it
// takes a shuffle of two registers there, at less than half the rate.
template <size_t S, typename V, size_t... L>
[[gnu::always_inline]] inline V After(V before, V v, std::index_sequence<L...>) {
#if defined(VELT_AVX512_ALIGN)
  if constexpr (sizeof(V) == 64 && sizeof...(L) == 16) {
    V moved;
    asm("valignd %3, %1, %2, %0" : "=v"(moved) : "v"(before), "v"(v), "i"(16 - S));
    return moved;
  }
#endif
  return __builtin_shufflevector(before, v, (sizeof...(L) + L - S)...);
}
// The last lane in every lane.
template <typename V, size_t... L>
[[gnu::always_inline]] inline V LastLane(V v, std::index_sequence<L...>) {
  return __builtin_shufflevector(v, v, (L * 0 + sizeof...(L) - 1)...);
}
// The lanes moved up by S, zeros moved in: for eight doubles (AVX-512) one
// valignq, as in After.
template <size_t S, typename V, size_t... L>
[[gnu::always_inline]] inline V MovedUp(V v, std::index_sequence<L...>) {
#if defined(VELT_AVX512_ALIGN)
  if constexpr (sizeof(V) == 64 && sizeof...(L) == 8) {
    V moved;
    asm("valignq %3, %1, %2, %0" : "=v"(moved) : "v"(V{}), "v"(v), "i"(8 - S));
    return moved;
  }
#endif
  return __builtin_shufflevector(v, V{}, (L >= S ? L - S : sizeof...(L) + L)...);
}

// The running sums of the lanes, lowest first: steps of lanes moved by 1,
// 2, 4 ... with zeros moved in.
template <size_t S = 1, typename V, size_t... L>
[[gnu::always_inline]] inline V RunningSums(V v, std::index_sequence<L...> all) {
  if constexpr (S < sizeof...(L)) {
    v += MovedUp<S>(v, all);
    return RunningSums<2 * S>(v, all);
  } else {
    return v;
  }
}

// Floats as doubles (one conversion; __builtin_convertvector takes more).
template <typename D, typename H, size_t... L>
[[gnu::always_inline]] inline D Doubles(H v, std::index_sequence<L...>) {
  return D{static_cast<double>(v[L])...};
}
template <typename V>
[[gnu::always_inline]] inline V Larger2(V a, V b) {
  return a > b ? a : b;
}
template <typename V>
[[gnu::always_inline]] inline V Smaller2(V a, V b) {
  return a < b ? a : b;
}

// Room for `count` elements from a 64-byte boundary.
int32_t* AlignedRoom(std::vector<int32_t>* v, size_t count) {
  int32_t* p = Room(v, count + 16);
  return p + (16 - (reinterpret_cast<uintptr_t>(p) / 4) % 16) % 16;
}

// The kernels over windows and runs work the series in runs of kRun bars,
// so that what a run keeps between its passes stays in the caches.
constexpr size_t kRun = 2048;

// --- Blanks and NaNs, found once per series ---------------------------------------

// The first bar from `from` on that is a blank (or, with `blank` false, is
// not), or `count`: eight bars at a time.
VELT_WIDE size_t FindBlank(const float* x, size_t from, size_t count, bool blank) {
  const I32x8 flip = Splat(blank ? 0 : -1);
  size_t i = from;
  for (; i + 32 <= count; i += 32) {
    const I32x8 m0 = BlankMask(Load<F32x8>(x + i)), m1 = BlankMask(Load<F32x8>(x + i + 8)),
                m2 = BlankMask(Load<F32x8>(x + i + 16)), m3 = BlankMask(Load<F32x8>(x + i + 24));
    if (Any(blank ? m0 | m1 | m2 | m3 : ~(m0 & m1 & m2 & m3))) break;
  }
  for (; i + 8 <= count; i += 8) {
    if (Any(BlankMask(Load<F32x8>(x + i)) ^ flip)) break;
  }
  while (i < count && Blank(x[i]) != blank) ++i;
  return i;
}

// The first NaN that is not a blank from `from` on, or `count`.
VELT_WIDE size_t FindNaN(const float* x, size_t from, size_t count) {
  size_t i = from;
  for (; i + 8 <= count; i += 8) {
    const F32x8 v = Load<F32x8>(x + i);
    if (Any((v != v) & ~BlankMask(v))) break;
  }
  while (i < count && !(std::isnan(x[i]) && !Blank(x[i]))) ++i;
  return i;
}

// Blanks each window of w that holds a blank of x: out[p ... p + w - 1] for
// every blank x[p], each element written once.
void BlankWindows(const float* x, size_t w, float* out, size_t count) {
  size_t done = 0;
  for (size_t p = FindBlank(x, 0, count, true); p < count; p = FindBlank(x, p + 1, count, true)) {
    const size_t to = p + std::min(w, count - p);
    std::fill(out + std::max(p, done), out + to, BlankValue());
    done = to;
  }
}

// --- Sums ----------------------------------------------------------------------------

// Whether every sum of up to `terms` values of x (blanks left out) is exact in
// double, whatever the order of its additions: every value finite, all of
// them multiples of one power of two 2^low small enough that `terms` of them
// need at most 53 bits. Each value's lowest set bit is read off the exponent
// of the float its mantissa's lowest bit makes (exact below 2^24); a
// subnormal is taken one bit lower than it is, which only narrows the test.
constexpr int32_t kNoLow = std::numeric_limits<int32_t>::max();

// The exponent of each value's lowest set bit plus 277 (the biases of the
// two exponents read, 150 and 127), kNoLow for a zero and where `left_out`.
[[gnu::always_inline]] inline I32x8 LowestBits(I32x8 a, I32x8 left_out) {
  const I32x8 m = (a & Splat(0x7FFFFF)) | Splat(0x800000);
  const F32x8 lowest = __builtin_convertvector(m & -m, F32x8);
  const I32x8 low = (a >> Splat(23)) + (std::bit_cast<I32x8>(lowest) >> Splat(23));
  return Pick(left_out | (a == Splat(0)), Splat(kNoLow), low);
}

VELT_WIDE bool ExactSums(const float* x, size_t count, size_t terms, bool* blanks) {
  I32x8 low8 = Splat(kNoLow), abs8 = Splat(0), blank8 = Splat(0);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const F32x8 v = Load<F32x8>(x + i);
    const I32x8 blank = BlankMask(v);
    const I32x8 a = std::bit_cast<I32x8>(v) & Splat(0x7FFFFFFF);
    low8 = Smaller()(low8, LowestBits(a, blank));
    abs8 = Larger()(abs8, a & ~blank);
    blank8 |= blank;
  }
  int32_t low = kNoLow, largest = 0;
  bool blank_seen = Any(blank8);
  for (int l = 0; l < 8; ++l) {
    low = std::min(low, low8[l]);
    largest = std::max(largest, abs8[l]);
  }
  for (; i < count; ++i) {
    const uint32_t b = Bits(x[i]);
    if (b == kBlank) {
      blank_seen = true;
      continue;
    }
    const auto a = static_cast<int32_t>(b & 0x7FFFFFFFu);
    if (a == 0) continue;
    const int32_t m = (a & 0x7FFFFF) | 0x800000;
    low = std::min(low, (a >> 23) + static_cast<int32_t>(Bits(static_cast<float>(m & -m)) >> 23));
    largest = std::max(largest, a);
  }
  *blanks = blank_seen;
  if (largest >= 0x7F800000) return false;  // an infinity or a NaN
  if (low == kNoLow) return true;           // zeros only
  // The values are below 2^high and multiples of 2^(low - 277) (the two
  // exponents' biases, 150 and 127).
  const int32_t high = (largest >> 23) - 126;
  return high - (low - 277) + static_cast<int32_t>(std::bit_width(terms)) <= 53;
}

// s + x in double, where a NaN already in the sum stays: which NaN an
// addition of two gives depends on the order of its operands, which the
// compiler may swap.
inline double Plus(double s, float x) {
  const double sum = s + static_cast<double>(x);
  return std::isnan(s) ? s : sum;
}

// Each value of x as a double, a blank as 0.
template <bool kBlanks>
[[gnu::always_inline]] inline F64x4 Values(const float* x) {
  F32x4 v = Load<F32x4>(x);
  if constexpr (kBlanks) {
    const auto b = std::bit_cast<I32x4>(v);
    const auto marker = static_cast<int32_t>(kBlank);
    v = std::bit_cast<F32x4>(b & ~(b == I32x4{marker, marker, marker, marker}));
  }
  return F64x4{v[0], v[1], v[2],
               v[3]};  // (one conversion, where __builtin_convertvector takes two)
}
template <bool kBlanks>
[[gnu::always_inline]] inline double Value(float x) {
  return kBlanks && Blank(x) ? 0.0 : static_cast<double>(x);
}

// The running sum from `carry` of d[i] = x[i] - x[i - w] (of x[i] alone where
// kLag is false), over [from, to), each rounded once to float. Called only
// where every such sum is exact (ExactSums), where the order of the additions
// does not change a bit: eight bars a step, as two running sums of four
// lanes, the carry the one value passed from step to step. A zero sum is +0,
// as a sum started from 0.0 is.
template <bool kLag, bool kBlanks>
[[gnu::always_inline]] inline double ExactRun(const float* x, size_t w, float* out, size_t from,
                                              size_t to, double carry) {
  size_t i = from;
  F64x4 c = {carry, carry, carry, carry};
  for (; i + 8 <= to; i += 8) {
    F64x4 a = Values<kBlanks>(x + i), b = Values<kBlanks>(x + i + 4);
    if constexpr (kLag) {
      a -= Values<kBlanks>(x + i - w);
      b -= Values<kBlanks>(x + i + 4 - w);
    }
    a = ScanSum(a);
    b = ScanSum(b) + Last(a);
    Store(out + i, __builtin_convertvector(c + a, F32x4));
    Store(out + i + 4, __builtin_convertvector(c + b, F32x4));
    c += Last(b);
  }
  carry = c[0];
  for (; i < to; ++i) {
    carry += kLag ? Value<kBlanks>(x[i]) - Value<kBlanks>(x[i - w]) : Value<kBlanks>(x[i]);
    out[i] = static_cast<float>(carry);
  }
  return carry;
}

template <bool kBlanks>
[[gnu::always_inline]] inline void ExactWindows(const float* x, size_t w, float* out,
                                                size_t count) {
  const size_t lead = std::min(w, count);  // bars before the first one to leave a window
  const double carry = ExactRun<false, kBlanks>(x, w, out, 0, lead, 0.0);
  ExactRun<true, kBlanks>(x, w, out, lead, count, carry);
}

// The bounds of a run's values: the lowest set bit and the largest magnitude.
// `low` is the exponent field (e + 127 + z) << 23, less one, of a magnitude
// of exponent field e and lowest set bit 2^z in its mantissa (the leading
// bit counted): the least over the run; a zero gives 2^32 - 1, above all
// others. A subnormal is taken one bit lower than it is, as in ExactSums.
struct Bounds {
  uint32_t low = 0xFFFFFFFFu;
  int32_t largest = 0;  // 0x7F800000 and more: an infinity, a NaN or a blank
  void Join(const Bounds& b) {
    low = std::min(low, b.low);
    largest = std::max(largest, b.largest);
  }
};
template <typename V>
[[gnu::always_inline]] inline typename V::U LowField(typename V::I a) {  // a: bits & 0x7FFFFFFF
  using U = typename V::U;
  const typename V::I z = Smaller2(a & -a, typename V::I{} + 0x800000);  // the leading bit
                                                                         // where the mantissa is 0
  const auto bit = __builtin_convertvector(z, typename V::F);
  return std::bit_cast<U>(a & 0x7F800000) + std::bit_cast<U>(bit) - 1u;
}
inline uint32_t LowField(int32_t a) {
  const int32_t z = std::min(a & -a, 0x800000);
  return static_cast<uint32_t>(a & 0x7F800000) + Bits(static_cast<float>(z)) - 1u;
}

// Whether every sum of up to `terms` values within the bounds is exact in
// double: the values' span of bits and the sum's carries within 53 bits.
bool SumsExact(const Bounds& b, size_t terms) {
  if (b.largest >= 0x7F800000) return false;
  if (b.low == 0xFFFFFFFFu) return true;  // zeros only
  const int32_t high = (b.largest >> 23) - 126;
  const auto low = static_cast<int32_t>((b.low + 1) >> 23) - 277;
  return high - low + static_cast<int32_t>(std::bit_width(terms)) <= 53;
}

// The running sum from `carry` of d[i] = x[i] - x[i - w] (of x[i] alone where
// kLag is false) over [from, to), each rounded once to float, N bars a step
// as two running sums of N / 2 doubles, joining into `b` the bounds of
// x[from ... to - 1]. Its bits are the literal ones only where every such
// sum is exact: the caller tests the bounds and works a run again where
// they fail.
template <size_t N, bool kLag>
[[gnu::always_inline]] inline double BoundedRun(const float* x, size_t w, float* out, size_t from,
                                                size_t to, double carry, Bounds* b) {
  using V = Lanes<N>;
  using D = typename V::D;
  using H = typename V::H;
  using I = typename V::I;
  constexpr size_t kHalf = N / 2;
  D c = D{} + carry;
  typename V::U low = typename V::U{} + b->low;
  I largest = I{} + b->largest;
  size_t i = from;
  for (; i + N <= to; i += N) {
    const I a = Load<I>(x + i) & 0x7FFFFFFF;
    largest = Larger2(largest, a);
    low = Smaller2(low, LowField<V>(a));
    D p = Doubles<D>(Load<H>(x + i), V::kHalf), q = Doubles<D>(Load<H>(x + i + kHalf), V::kHalf);
    if constexpr (kLag) {
      p -= Doubles<D>(Load<H>(x + i - w), V::kHalf);
      q -= Doubles<D>(Load<H>(x + i + kHalf - w), V::kHalf);
    }
    p = RunningSums(p, V::kHalf);
    q = RunningSums(q, V::kHalf) + LastLane(p, V::kHalf);
    Store(out + i, __builtin_convertvector(c + p, H));
    Store(out + i + kHalf, __builtin_convertvector(c + q, H));
    c += LastLane(q, V::kHalf);
  }
  for (size_t l = 0; l < N; ++l) b->Join(Bounds{low[l], largest[l]});
  carry = c[0];
  for (; i < to; ++i) {
    const auto a = static_cast<int32_t>(Bits(x[i]) & 0x7FFFFFFFu);
    b->Join(Bounds{LowField(a), a});
    carry += kLag ? static_cast<double>(x[i]) - static_cast<double>(x[i - w])
                  : static_cast<double>(x[i]);
    out[i] = static_cast<float>(carry);
  }
  return carry;
}

// The sum of each window of n, in double from the oldest bar, rounded once.
// Where every sum over a run and the n bars before it is exact, a window's
// sum is the last one's plus the bar that enters less the bar that leaves
// (BoundedRun); every partial sum of d over a run of bars is the difference
// of two windows' sums, at most 2n values. A run whose bounds fail is tested
// again bar by bar (ExactSums: blanks, which count as 0, and bounds over
// just the bars it takes), and where that fails too (values 1e-30 beside
// 1e30, NaNs, infinities) each of its windows is summed afresh, and the
// running sum starts again afresh after it.
template <size_t N>
[[gnu::always_inline]] inline void SumLanes(const float* x, int32_t n, float* out, size_t count,
                                            Workspace* room) {
  const size_t w = static_cast<size_t>(n), lead = std::min(w, count), terms = 2 * lead;
  const size_t runs = (count + kRun - 1) / kRun;
  uint32_t* const bounds = Room(&room->bounds, 2 * runs);  // each run's low, largest
  double carry = 0.0;  // the sum of the window that ends just before the run
  bool carried = true, literal = false;
  for (size_t r = 0, s = 0; s < count; ++r, s += kRun) {
    const size_t e = std::min(count, s + kRun), back = s - std::min(s, w);
    if (!carried) {
      carry = 0.0;
      for (size_t j = back; j < s; ++j) carry += Value<true>(x[j]);
    }
    Bounds b;
    double end = carry;
    if (s < lead) end = BoundedRun<N, false>(x, w, out, s, std::min(lead, e), end, &b);
    if (e > lead) end = BoundedRun<N, true>(x, w, out, std::max(lead, s), e, end, &b);
    bounds[2 * r] = b.low;
    bounds[2 * r + 1] = static_cast<uint32_t>(b.largest);
    for (size_t k = back / kRun; k < r; ++k) {
      b.Join(Bounds{bounds[2 * k], static_cast<int32_t>(bounds[2 * k + 1])});
    }
    carried = true;
    if (SumsExact(b, terms)) {
      carry = end;
      continue;
    }
    literal = true;
    bool blanks = false;
    if (ExactSums(x + back, e - back, terms, &blanks)) {
      if (blanks) {
        end = carry;
        if (s < lead) end = ExactRun<false, true>(x, w, out, s, std::min(lead, e), end);
        if (e > lead) end = ExactRun<true, true>(x, w, out, std::max(lead, s), e, end);
      }
      carry = end;
      continue;
    }
    for (size_t i = std::max(s, w - 1); i < e; ++i) {
      double fresh = 0.0;
      for (size_t j = i + 1 - w; j <= i; ++j) fresh = Plus(fresh, x[j]);
      out[i] = FromBits(Unmark(Bits(static_cast<float>(fresh))));
    }
    carried = false;
  }
  std::fill(out, out + std::min(count, w - 1), BlankValue());
  if (literal) BlankWindows(x, w, out, count);
}

VELT_BY_LANES(SumKernel, (const float* x, int32_t n, float* out, size_t count, Workspace* room),
              SumLanes<kLanes>(x, n, out, count, room))

// Whether adding a run's values (bounds b, `terms` of them) to `total` in
// any order rounds nothing: every running sum and every part of one that
// the lanes add is at most |total| + terms * (the largest magnitude), below
// 2^top, and all are multiples of 2^(top - 53) where the total and every
// value are: each is then a double. (That bound, worked in double, rounds up
// to 2^top only where it is 2^top or more, rounding being monotonic.)
// Example: totals near 2^27 (10^8) keep their bits where the run's values
// are multiples of 2^-26, prices of 0.125 and more.
bool TotalKeepsBits(const Bounds& b, double total, size_t terms) {
  if (b.largest >= 0x7F800000 || !std::isfinite(total)) return false;
  if (b.low == 0xFFFFFFFFu) return true;  // zeros only
  const double most =
      std::fabs(total) +
      static_cast<double>(terms) * static_cast<double>(FromBits(static_cast<uint32_t>(b.largest)));
  const int64_t unit = static_cast<int64_t>(std::bit_cast<uint64_t>(most) >> 52) - 1022 - 53;
  if (static_cast<int64_t>((b.low + 1) >> 23) - 277 < unit) return false;
  const auto t = std::bit_cast<uint64_t>(total) & 0x7FFFFFFFFFFFFFFFu;
  return t == 0 || static_cast<int64_t>(t >> 52) - 1075 +
                           std::countr_zero((t & 0xFFFFFFFFFFFFFu) | (1ull << 52)) >=
                       unit;
}

// The running total from the first value, as one double added bar by bar
// gives it: run by run in lanes (BoundedRun) from the total before it, kept
// where no addition could round (TotalKeepsBits); a run that fails is added
// again bar by bar, and so is the run that holds the first blank after the
// first value, up to that blank.
template <size_t N>
[[gnu::always_inline]] inline void TotalLanes(const float* x, float* out, size_t count) {
  const size_t first = FindBlank(x, 0, count, false);
  std::fill(out, out + first, BlankValue());
  double total = 0.0;
  size_t i = first;
  while (i < count) {
    const size_t e = std::min(count, i + kRun);
    Bounds b;
    const double end = BoundedRun<N, false>(x, 0, out, i, e, total, &b);
    if (TotalKeepsBits(b, total, e - i)) {
      total = end;
      i = e;
      continue;
    }
    for (; i < e && !Blank(x[i]); ++i) {
      total = Plus(total, x[i]);
      out[i] = FromBits(Unmark(Bits(static_cast<float>(total))));
    }
    if (i < e) break;  // a blank
  }
  std::fill(out + i, out + count, BlankValue());
}

VELT_BY_LANES(TotalKernel, (const float* x, float* out, size_t count),
              TotalLanes<kLanes>(x, out, count))

// --- Counts ----------------------------------------------------------------------

// held: the number of true bars in the window is a running sum of
// t[i] - t[i - n] (t 1 where c is true), eight bars a step; blanks are found
// on the way and their windows blanked after.
template <bool kLag>
[[gnu::always_inline]] inline int32_t HeldRun(const float* c, size_t w, float* out, size_t from,
                                              size_t to, int32_t run, bool* blanks) {
  I32x8 carry = Splat(run), seen = Splat(0);
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    const F32x8 v = Load<F32x8>(c + i);
    seen |= BlankMask(v);
    I32x8 d = Splat(0) - TrueMask(v);
    if constexpr (kLag) d += TrueMask(Load<F32x8>(c + i - w));
    d = ScanUp(d, Splat(0), Add());
    Store(out + i, __builtin_convertvector(carry + d, F32x8));
    carry += Last(d);
  }
  run = carry[0];
  bool tail_blank = false;
  for (; i < to; ++i) {
    run += static_cast<int32_t>(True(c[i])) - (kLag ? static_cast<int32_t>(True(c[i - w])) : 0);
    tail_blank |= Blank(c[i]);
    out[i] = static_cast<float>(run);
  }
  *blanks = *blanks || Any(seen) || tail_blank;
  return run;
}

VELT_WIDE void HeldKernel(const float* c, int32_t n, float* out, size_t count) {
  const size_t w = static_cast<size_t>(n), lead = std::min(w, count);
  bool blanks = false;
  const int32_t run = HeldRun<false>(c, w, out, 0, lead, 0, &blanks);
  HeldRun<true>(c, w, out, lead, count, run, &blanks);
  std::fill(out, out + std::min(count, w - 1), BlankValue());
  if (blanks) BlankWindows(c, w, out, count);
}

// since: blank up to the first true bar; from it on, the last true bar up
// to each bar is a running maximum of the bars where c is true (-1
// elsewhere), eight bars a step.
VELT_WIDE void SinceKernel(const float* c, float* out, size_t count) {
  size_t i = 0;
  while (i + 8 <= count && !Any(TrueMask(Load<F32x8>(c + i)))) i += 8;
  while (i < count && !True(c[i])) ++i;
  std::fill(out, out + i, BlankValue());
  const I32x8 none = Splat(-1);
  I32x8 carry = Splat(static_cast<int32_t>(i)),
        at = I32x8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<int32_t>(i);
  for (; i + 8 <= count; i += 8, at += 8) {
    const F32x8 v = Load<F32x8>(c + i);
    const I32x8 last = ScanUp(Pick(TrueMask(v), at, none), none, Larger());
    const I32x8 upto = Larger()(last, carry);
    carry = Larger()(carry, Last(last));
    const F32x8 gap = __builtin_convertvector(at - upto, F32x8);
    Store(out + i,
          Pick(BlankMask(v), Splat(static_cast<int32_t>(kBlank)), std::bit_cast<I32x8>(gap)));
  }
  int32_t run = carry[0];
  for (; i < count; ++i) {
    if (True(c[i])) run = static_cast<int32_t>(i);
    out[i] = Blank(c[i]) ? BlankValue() : static_cast<float>(static_cast<int32_t>(i) - run);
  }
}

// --- Extremes ------------------------------------------------------------------------

// The highest (or lowest) of each window of n bars, worked on keys: a float's
// key orders floats as they are ordered, -0 below +0, as signed integers (the
// mapping is its own inverse). A NaN's key is above or below every other, and
// the windows that hold a NaN are written after (PatchNaNs), so any key
// does for it.
//
// The extreme of 2^(k+1) bars up to i is the extreme of the 2^k up to i and
// the 2^k up to i - 2^k (the same bars may be taken twice, which an extreme
// allows): with p the largest power of two up to n, k steps give the extreme
// of the p bars up to each bar, and the window of n is the p bars up to i
// with the p up to i - (n - p). The steps of fewer bars than a vector's
// lanes are taken in registers (lanes moved in from the vector before), the
// others over runs of bars held in memory, each step from the one before.
// Example, n = 20: p = 16; steps of 1, 2, 4, 8 bars give the extreme of
// bars 5 ... 20 (at 20) and of 1 ... 16 (at 16): the window 1 ... 20.
template <typename T>
[[gnu::always_inline]] inline T Keys(T b) {
  return b ^ ((b >> 31) & 0x7FFFFFFF);
}

// The R steps in lanes of the extremes of 2^(S+1) bars up to each bar, the
// vector before each step's held in `before`.
template <size_t S, size_t R, typename F, typename I, typename All>
[[gnu::always_inline]] inline I StepsInLanes(F pick, I m, I* before, All all) {
  if constexpr (S < R) {
    const I earlier = After<(size_t{1} << S)>(before[S], m, all);
    before[S] = m;
    return StepsInLanes<S + 1, R>(pick, pick(m, earlier), before, all);
  } else {
    return m;
  }
}

template <size_t R, typename F, typename I, typename U>
[[gnu::always_inline]] inline I KeyStep(F pick, I bits, I* held, U* most) {
  *most = Larger2(*most, std::bit_cast<U>(bits & 0x7FFFFFFF));
  return StepsInLanes<0, R>(pick, Keys(bits), held, std::make_index_sequence<sizeof(I) / 4>());
}

// The keys of x[0 ... count - 1] into k, each the extreme of the 2^R bars up
// to it (R steps in lanes; `before` carried from run to run), noting in
// `seen` the largest magnitude's bits.
template <size_t N, size_t R, typename F>
[[gnu::always_inline]] inline void KeyRun(F pick, const float* x, size_t count, int32_t* k,
                                          typename Lanes<N>::I* before,
                                          typename Lanes<N>::U* seen) {
  using V = Lanes<N>;
  using I = typename V::I;
  I held[R + 1];
  for (size_t r = 0; r < R; ++r) held[r] = before[r];
  typename V::U most = *seen;
  size_t i = 0;
  for (; i + N <= count; i += N) Store(k + i, KeyStep<R>(pick, Load<I>(x + i), held, &most));
  if (i < count) {  // the last bars, made a whole vector with zeros
    float part[N] = {};
    std::copy(x + i, x + count, part);
    Store(k + i, KeyStep<R>(pick, Load<I>(part), held, &most));
  }
  for (size_t r = 0; r < R; ++r) before[r] = held[r];
  *seen = most;
}

// to[i] = the extreme of from[i] and from[i - shift], for i in [0, count)
// rounded up to whole vectors; from[-shift ... -1] are first filled from
// `last` (the run before's last `shift`), which then takes this run's.
template <size_t N, typename F>
[[gnu::always_inline]] inline void StepInMemory(F pick, int32_t* from, int32_t* to, size_t count,
                                                size_t shift, int32_t* last) {
  using I = typename Lanes<N>::I;
  std::copy(last, last + shift, from - shift);
  std::copy(from + count - shift, from + count, last);
  for (size_t i = 0; i < count; i += N) {
    Store(to + i, pick(Load<I>(from + i), Load<I>(from + i - shift)));
  }
}

// The extreme of each window of n, run by run (ExtremeRuns); a run's steps
// in lanes at once with its keys, R of them.
template <size_t N, size_t R, typename F>
[[gnu::always_inline]] inline void ExtremeRuns(F pick, int32_t none, const float* x, size_t w,
                                               float* out, size_t count, Workspace* room,
                                               typename Lanes<N>::U* seen) {
  using V = Lanes<N>;
  using I = typename V::I;
  const size_t p = std::bit_floor(w), d = w - p;
  const size_t history = (p + N - 1) / N * N, run = std::max(kRun, 4 * history);
  const size_t span = history + run + N;
  int32_t* a = AlignedRoom(&room->keys, 2 * span + 2 * p);
  int32_t* b = a + span;
  int32_t* const last = b + span;  // each step's last bars: p - N of them, and d
  std::fill(last, last + 2 * p, none);
  I before[R + 1];
  for (size_t r = 0; r < R; ++r) before[r] = I{} + none;
  for (size_t s = 0; s < count; s += run) {
    const size_t length = std::min(run, count - s);
    KeyRun<N, R>(pick, x + s, length, a + history, before, seen);
    int32_t* kept = last;
    for (size_t shift = size_t{1} << R; 2 * shift <= p; shift *= 2) {
      StepInMemory<N>(pick, a + history, b + history, length, shift, kept);
      // (the bars past `length` in its last vector are worked but never read)
      kept += shift;
      std::swap(a, b);
    }
    // The window: the p bars up to i and the p up to i - d.
    const int32_t* const k = a + history;
    std::copy(kept, kept + d, a + history - d);
    std::copy(k + length - d, k + length, kept);
    size_t i = 0;
    for (; i + N <= length; i += N)
      Store(out + s + i, Keys(pick(Load<I>(k + i), Load<I>(k + i - d))));
    for (; i < length; ++i) {
      out[s + i] = FromBits(static_cast<uint32_t>(Keys(pick(k[i], k[i - d]))));
    }
  }
}

// A NaN in a window is its extreme, the newest one where there are several:
// x[q] fills the windows that hold q and no later NaN. Then every window that
// holds a blank is blank.
void PatchNaNs(const float* x, size_t w, float* out, size_t count) {
  const size_t first = std::min(count, w - 1);
  for (size_t q = FindNaN(x, 0, count); q < count;) {
    const size_t next = FindNaN(x, q + 1, count);
    const size_t from = std::max(q, first), to = std::min(next, q + std::min(w, count - q));
    if (from < to) std::fill(out + from, out + to, x[q]);
    q = next;
  }
  BlankWindows(x, w, out, count);
}

// The highest (or lowest) of each window of n: blank where the window holds
// a blank, its newest NaN where it holds a NaN, else the extreme in the
// order of floats (+0 above -0).
template <size_t N, typename F>
[[gnu::always_inline]] inline void ExtremeLanes(F pick, int32_t none, const float* x, size_t w,
                                                float* out, size_t count, Workspace* room) {
  typename Lanes<N>::U seen{};
  const size_t steps = std::countr_zero(std::bit_floor(w)), in_lanes = std::countr_zero(N);
  switch (std::min(steps, in_lanes)) {
    case 0:
      ExtremeRuns<N, 0>(pick, none, x, w, out, count, room, &seen);
      break;
    case 1:
      ExtremeRuns<N, 1>(pick, none, x, w, out, count, room, &seen);
      break;
    case 2:
      ExtremeRuns<N, 2>(pick, none, x, w, out, count, room, &seen);
      break;
    case 3:
      ExtremeRuns<N, 3>(pick, none, x, w, out, count, room, &seen);
      break;
    default:
      if constexpr (N >= 16) ExtremeRuns<N, 4>(pick, none, x, w, out, count, room, &seen);
      break;
  }
  std::fill(out, out + std::min(count, w - 1), BlankValue());
  uint32_t most = 0;
  for (size_t l = 0; l < N; ++l) most = std::max(most, seen[l]);
  if (most > 0x7F800000u) PatchNaNs(x, w, out, count);  // NaNs, blanks among them
}

template <size_t N>
[[gnu::always_inline]] inline void ExtremeOf(bool highest, const float* x, int32_t n, float* out,
                                             size_t count, Workspace* room) {
  const size_t w = static_cast<size_t>(n);
  if (highest) {
    ExtremeLanes<N>(Larger(), std::numeric_limits<int32_t>::min(), x, w, out, count, room);
  } else {
    ExtremeLanes<N>(Smaller(), std::numeric_limits<int32_t>::max(), x, w, out, count, room);
  }
}

VELT_BY_LANES(ExtremeKernel,
              (bool highest, const float* x, int32_t n, float* out, size_t count, Workspace* room),
              ExtremeOf<kLanes>(highest, x, n, out, count, room))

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

VELT_WIDE_512 void CrossKernel(bool up, const float* a, const float* b, float* out, size_t count) {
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

VELT_WIDE_512 void OperationKernel(SeriesOp op, const float* const* in, int32_t n, float* out,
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
      return SinceKernel(in[0], out, count);
    case SeriesOp::Held:
      return HeldKernel(in[0], n, out, count);
    case SeriesOp::Sum:
      return SumKernel(in[0], n, out, count, room);
    case SeriesOp::Highest:
      return ExtremeKernel(true, in[0], n, out, count, room);
    case SeriesOp::Lowest:
      return ExtremeKernel(false, in[0], n, out, count, room);
    case SeriesOp::Total:
      return TotalKernel(in[0], out, count);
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
