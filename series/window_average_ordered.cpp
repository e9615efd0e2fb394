// The ordered sums: consecutive windows summed at once, one window in each
// SIMD lane, every lane adding its own window's values one by one, newest
// first, from +0, as the literal loop does: so each sum, and each average,
// has the literal bits.
//
// Invariant: after a chunk of steps, acc[l] is the literal loop's partial sum
// of window block + l over the values it has added so far (the newest
// `step` of them), with every addition in the literal order and the sum as
// its first operand (OrderedAdd), so that a lane keeps the first NaN it
// meets as the literal sum does.
//
// Worked example, n = 3, values 1, 2, 4, 8, 16 (bars 0 to 4), windows 2 to 4
// in one block (count 3), one chunk of 3 steps: the chunk copies the values
// from block - 2 = bar 0 on, buf = {1, 2, 4, 8, 16}; lane l adds buf[o + l]
// for o = 2, 1, 0: lane 0 adds 4, 2, 1 (window 2, newest first) = 7, lane 1
// adds 8, 4, 2 = 14, lane 2 adds 16, 8, 4 = 28; the quotients 7/3, 14/3 and
// 28/3 are rounded once to float. A window longer than a chunk carries acc
// from one chunk to the next, the newer steps first.
//
// Blocks of kAverageBlock consecutive windows, their n steps in chunks of
// kAverageChunk, the values of a chunk copied once (widened to the sum's
// precision) into OrderedWork::values, where lane l's value at step offset o
// is values[o + l], o running from the chunk's newest step down.

#include <emmintrin.h>

#include "frame/ordered_arith.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"
#include "series/window_average.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

namespace {

// The working memory of one call, on the stack: the lanes' sums of a block,
// the values of one chunk, and for sums in single precision the block's
// sums widened to double for the division.
template <typename T>
struct OrderedWork {
  T acc[kAverageBlock];
  T values[kAverageBlock + kAverageChunk - 1];
};
template <>
struct OrderedWork<float> {
  float acc[kAverageBlock];
  float values[kAverageBlock + kAverageChunk - 1];
  double widened[kAverageBlock];
};

// SSE2: two doubles, or four floats, a vector.
struct Sse2Doubles {
  using T = double;
  using V = __m128d;
  static constexpr int kWidth = 2;
  static VELT_FORCE_INLINE V Load(const double* p) { return _mm_loadu_pd(p); }
  static VELT_FORCE_INLINE void Store(double* p, V v) { _mm_storeu_pd(p, v); }
  static VELT_FORCE_INLINE V Splat(double x) { return _mm_set1_pd(x); }
  static VELT_FORCE_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_FORCE_INLINE double AddOne(double sum, double term) { return OrderedAdd(sum, term); }
  static VELT_FORCE_INLINE void StoreQuotients(float* out, V sums, V divisor) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(_mm_div_pd(sums, divisor)));
  }
};

struct Sse2Floats {
  using T = float;
  using V = __m128;
  static constexpr int kWidth = 4;
  static VELT_FORCE_INLINE V Load(const float* p) { return _mm_loadu_ps(p); }
  static VELT_FORCE_INLINE void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static VELT_FORCE_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_FORCE_INLINE float AddOne(float sum, float term) { return OrderedAdd(sum, term); }
};

#if VELT_AVX2_KERNELS
// AVX2: four doubles, or eight floats; the additions VEX-encoded, the
// single ones too (an SSE-encoded one among AVX code would stall).
struct Avx2Doubles {
  using T = double;
  using V = __m256d;
  static constexpr int kWidth = 4;
  static VELT_AVX2_INLINE V Load(const double* p) { return _mm256_loadu_pd(p); }
  static VELT_AVX2_INLINE void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static VELT_AVX2_INLINE V Splat(double x) { return _mm256_set1_pd(x); }
  static VELT_AVX2_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_AVX2_INLINE double AddOne(double sum, double term) {
    return OrderedAddVex(sum, term);
  }
  static VELT_AVX2_INLINE void StoreQuotients(float* out, V sums, V divisor) {
    _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_div_pd(sums, divisor)));
  }
};

struct Avx2Floats {
  using T = float;
  using V = __m256;
  static constexpr int kWidth = 8;
  static VELT_AVX2_INLINE V Load(const float* p) { return _mm256_loadu_ps(p); }
  static VELT_AVX2_INLINE void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static VELT_AVX2_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_AVX2_INLINE float AddOne(float sum, float term) { return OrderedAddVex(sum, term); }
};
#endif

namespace sse2 {
using DoubleLanes = Sse2Doubles;
using FloatLanes = Sse2Floats;
#define VELT_LANES_TARGET
#include "series/ordered_sums_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace sse2

#if VELT_AVX2_KERNELS
namespace avx2 {
using DoubleLanes = Avx2Doubles;
using FloatLanes = Avx2Floats;
#define VELT_LANES_TARGET __attribute__((target("avx2")))
#include "series/ordered_sums_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace avx2
#endif

}  // namespace

void OrderedWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                           CpuWay way) {
  const bool single = p == SumPrecision::Single;
  switch (way) {
#if VELT_AVX2_KERNELS
    case CpuWay::Avx512:
    case CpuWay::Avx2:
      single ? avx2::OrderedAverages<Avx2Floats>(values, w, out)
             : avx2::OrderedAverages<Avx2Doubles>(values, w, out);
      return;
#endif
    default:
      single ? sse2::OrderedAverages<Sse2Floats>(values, w, out)
             : sse2::OrderedAverages<Sse2Doubles>(values, w, out);
      return;
  }
}

}  // namespace velt
