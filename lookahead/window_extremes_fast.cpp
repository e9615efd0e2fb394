// The windowed extremes in the order of barCount reads, each bar's value read
// once into the output (or a chunk on the stack) and the windows formed
// there in SIMD lanes: short windows by doubling runs, long ones by blocks
// of N bars (block suffix and prefix extremes, combined at each window).
//
// The window loop keeps the last value, in visit order, that is not less (not
// greater) than the running extreme; without a NaN that is the value of the
// latest bar of the window that holds the extreme, so combining two parts
// keeps the later part's value on a tie. The parts may overlap when the later
// one reaches the end of both (the doubling runs, and the lanes' scans, which
// pair a lane with itself where a shift runs out): the later part then holds
// the latest bar of the extreme whenever it holds the extreme at all. Equal
// zeros of either sign are ties, and the value copied keeps its bits; maxps
// and minps give their second operand on a tie, so each lane keeps the same
// rule. A NaN breaks that rule: it takes the running extreme and hands it to
// whatever follows, so a window holding a NaN gives the extreme of the bars
// after its last NaN (or that NaN, when it ends the window). A series with
// NaNs is therefore taken as its NaN-free stretches, each as a series of its
// own, and the windows that reach a NaN by one sweep after.
//
// Invariant: after doubling level h, run[i] of a chunk is the extreme of
// bars i ... i + 2h - 1 (cut at the chunk's last bar), the value of the
// latest bar that holds it; after a block's scans, each of its bars holds
// the extreme from it to the block's end, and each window of the block before
// has taken in the part of it that reaches this block.
//
// Worked example, the highest over N = 3 bars of 5, 7, 7, 2, 9: the first
// level pairs each bar with the next, 7, 7, 7, 9, 9 (the last bar alone);
// N = 2 + 1, so window i is the run of 2 from bar i against the run of 2
// from bar i + 1: 7 (bars 0-2), 7 (bars 1-3), 9 (bars 2-4); windows 3 and 4
// are cut at the last bar and take their runs, 9 and 9. Each 7 is bar 2's, the
// later of the tie, as the window loop keeps it.

#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "lookahead/window_extremes.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

namespace {

// Four lanes: the baseline of both builds.
struct Sse2Lanes {
  using V = __m128;
  static constexpr ptrdiff_t kWidth = 4;
  static VELT_FORCE_INLINE V Load(const float* p) { return _mm_loadu_ps(p); }
  static VELT_FORCE_INLINE void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static VELT_FORCE_INLINE V Splat(float x) { return _mm_set1_ps(x); }
  static VELT_FORCE_INLINE float First(V v) { return _mm_cvtss_f32(v); }
  // Lane by lane, a tie (and a NaN) to the later operand.
  template <Extreme kExtreme>
  static VELT_FORCE_INLINE V Pick(V earlier, V later) {
    return kExtreme == Extreme::Highest ? _mm_max_ps(earlier, later) : _mm_min_ps(earlier, later);
  }
  // Lane i: the extreme of lanes 0 ... i (ScanUp) or i ... 3 (ScanDown).
  template <Extreme kExtreme>
  static VELT_FORCE_INLINE V ScanUp(V v) {
    v = Pick<kExtreme>(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)), v);
    return Pick<kExtreme>(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 0, 0)), v);
  }
  template <Extreme kExtreme>
  static VELT_FORCE_INLINE V ScanDown(V v) {
    v = Pick<kExtreme>(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1)));
    return Pick<kExtreme>(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 2)));
  }
  static VELT_FORCE_INLINE V FirstLane(V v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  }
  static VELT_FORCE_INLINE V LastLane(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }
  static VELT_FORCE_INLINE V Unordered(V seen, V v) {
    return _mm_or_ps(seen, _mm_cmpunord_ps(v, v));
  }
  static VELT_FORCE_INLINE bool AnyUnordered(V seen) { return _mm_movemask_ps(seen) != 0; }
};

#if VELT_AVX2_KERNELS
// Eight lanes, natively where the processor has AVX2.
struct Avx2Lanes {
  using V = __m256;
  static constexpr ptrdiff_t kWidth = 8;
  static VELT_AVX2_INLINE V Load(const float* p) { return _mm256_loadu_ps(p); }
  static VELT_AVX2_INLINE void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static VELT_AVX2_INLINE V Splat(float x) { return _mm256_set1_ps(x); }
  static VELT_AVX2_INLINE float First(V v) { return _mm256_cvtss_f32(v); }
  template <Extreme kExtreme>
  static VELT_AVX2_INLINE V Pick(V earlier, V later) {
    return kExtreme == Extreme::Highest ? _mm256_max_ps(earlier, later)
                                        : _mm256_min_ps(earlier, later);
  }
  // Within each half as in four lanes, then the lower half's last lane into
  // the upper half (or the upper half's first into the lower).
  template <Extreme kExtreme>
  static VELT_AVX2_INLINE V ScanUp(V v) {
    v = Pick<kExtreme>(_mm256_permute_ps(v, _MM_SHUFFLE(2, 1, 0, 0)), v);
    v = Pick<kExtreme>(_mm256_permute_ps(v, _MM_SHUFFLE(1, 0, 0, 0)), v);
    return Pick<kExtreme>(_mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 1, 2, 3, 3, 3, 3, 3)),
                          v);
  }
  template <Extreme kExtreme>
  static VELT_AVX2_INLINE V ScanDown(V v) {
    v = Pick<kExtreme>(v, _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 2, 1)));
    v = Pick<kExtreme>(v, _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 2)));
    return Pick<kExtreme>(v,
                          _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(4, 4, 4, 4, 4, 5, 6, 7)));
  }
  static VELT_AVX2_INLINE V FirstLane(V v) {
    return _mm256_broadcastss_ps(_mm256_castps256_ps128(v));
  }
  static VELT_AVX2_INLINE V LastLane(V v) {
    return _mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7));
  }
  static VELT_AVX2_INLINE V Unordered(V seen, V v) {
    return _mm256_or_ps(seen, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
  }
  static VELT_AVX2_INLINE bool AnyUnordered(V seen) { return _mm256_movemask_ps(seen) != 0; }
};
#endif

// The working memory of the doubling runs, on the stack: a chunk of windows
// with the bars after its last window that its windows reach, aligned as a
// plain array of that size is, so that AVX2's loads of runs at whole
// multiples of the lanes stay within a cache line (unaligned, HHH took 15 %
// longer on series with NaNs).
struct alignas(32) DoublingRuns {
  float run[kDoublingChunk + kDoublingLongest - 1];
};

namespace sse2 {
using Lanes = Sse2Lanes;
#define VELT_LANES_TARGET
#include "lookahead/window_extremes_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace sse2

#if VELT_AVX2_KERNELS
namespace avx2 {
using Lanes = Avx2Lanes;
#define VELT_LANES_TARGET __attribute__((target("avx2")))
#include "lookahead/window_extremes_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace avx2
#endif

VELT_FORCE_INLINE bool IsNaN(float v) { return v != v; }

// Bars s ... s + count - 1 of `w` as a work of their own.
WindowWork Stretch(const WindowWork& w, int64_t s, int64_t count) {
  WindowWork part = w;
  part.column.base = w.column.base + s * w.column.stride;
  part.count = count;
  part.out = w.out + s;
  return part;
}

// Windows of k bars (1 <= k <= count); false, the outputs half written,
// where the series holds a NaN.
template <Extreme kExtreme>
bool WithoutNaN(const WindowWork& w, int64_t k, bool wide) {
  if (k <= 1) {
    for (int64_t i = 0; i < w.count; ++i) w.out[i] = ValueAt(w.column, i);
    return true;
  }
  const auto n = static_cast<ptrdiff_t>(k);
#if VELT_AVX2_KERNELS
  if (wide)
    return k <= kDoublingLongest ? avx2::ByDoubling<kExtreme>(w, n)
                                 : avx2::ByBlocks<kExtreme>(w, n);
#else
  (void)wide;
#endif
  return k <= kDoublingLongest ? sse2::ByDoubling<kExtreme>(w, n) : sse2::ByBlocks<kExtreme>(w, n);
}

// A series with NaNs: every NaN-free stretch as if it were the whole series,
// then, at each NaN m, the windows whose last NaN it is: those that end at
// bars m ... m + k - 1 before the next NaN (or are cut at the last bar), each
// the extreme of the bars after m up to its end (the NaN itself when it ends
// at m), from one running extreme.
template <Extreme kExtreme>
void AroundNaNs(const WindowWork& w, int64_t k, bool wide) {
  const FloatColumn& column = w.column;
  const int64_t last = w.count - 1;
  float* out = w.out;
  int64_t s = 0;  // the first bar of the stretch being read
  for (int64_t m = 0; m <= last; ++m) {
    if (!IsNaN(ValueAt(column, m))) continue;
    if (m > s) WithoutNaN<kExtreme>(Stretch(w, s, m - s), k < m - s ? k : m - s, wide);
    s = m + 1;
    float p = ValueAt(column, m);
    for (int64_t e = m;; ++e) {
      if (e > m) {
        const float v = ValueAt(column, e);
        if (IsNaN(v)) break;  // the windows from here on are the next NaN's
        p = e == m + 1 ? v : sse2::PickOne<kExtreme>(p, v);
      }
      if (e == last) {
        // Window e - k + 1 ends here, and every later one that holds m is
        // cut here.
        for (int64_t i = e - k + 1 > 0 ? e - k + 1 : 0; i <= m; ++i) out[i] = p;
        break;
      }
      if (e - k + 1 >= 0) out[e - k + 1] = p;
      if (e == m + k - 1) break;
    }
  }
  if (last >= s)
    WithoutNaN<kExtreme>(Stretch(w, s, last - s + 1), k < last - s + 1 ? k : last - s + 1, wide);
}

}  // namespace

template <Extreme kExtreme>
void WindowsByBlocks(const WindowWork& w) {
  if (w.count == 0) return;
  // A window longer than the series is the series; one of a bar or none
  // gives each bar its own value.
  const int64_t k = w.n < w.count ? (w.n < 1 ? 1 : w.n) : w.count;
  const bool wide = Cpu().way != CpuWay::Baseline;
  if (!WithoutNaN<kExtreme>(w, k, wide)) AroundNaNs<kExtreme>(w, k, wide);
}

template void WindowsByBlocks<Extreme::Highest>(const WindowWork&);
template void WindowsByBlocks<Extreme::Lowest>(const WindowWork&);

}  // namespace velt
