// The forward volume sums of several bars at once, one bar per SIMD lane.
// Each lane adds the later bars' volumes in index order, in single precision,
// exactly as the one-bar loop does, the sum the first operand of every
// addition (OrderedAdd); a later bar that does not count adds +0.0 instead
// of nothing, which leaves every sum as it was (a sum that starts at +0.0 is
// never -0.0, and x + 0.0 is x for every other x, NaN and infinities
// included). A lane whose bar lies beyond the later bar still to be added
// adds +0.0 the same way, so every group of bars runs over the later bars
// from its first bar on.
//
// Invariant: after later bar j, lane l of the group from bar i0 holds the
// one-bar loop's sum for bar i0 + l over bars i0 + l + 1 ... j.
//
// Worked example, mode 1 (at or below), four lanes from bar 0: closes 10,
// 12, 9, 11 (the chosen field, the close), volumes 100, 200, 300, 400. Bar 1
// (12, 200): lane 0 holds 10 and 12 is above it; lanes 1 to 3 are not yet
// before bar 1 and add +0. Bar 2 (9, 300): lanes 0 and 1 (10, 12) add 300.
// Bar 3 (11, 400): lane 1 (12) adds 400, lane 2 (9) does not. The sums 300,
// 700, 0, 0 are the loop's (bar 3 has no later bars).

#include <emmintrin.h>

#include "frame/ordered_arith.h"
#include "lookahead/forward_volume.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

namespace {

// Bars from..count-1 one at a time, as the loop adds them (the bars left
// over by the groups), each sum the first operand of its additions. Out of
// line, so that its SSE-encoded additions never sit inside the AVX2 lanes.
[[gnu::noinline]] void RemainingBars(const VolumeWork& w, int32_t from) {
  for (int32_t i = from; i < w.count; ++i) {
    const float value = ValueAt(w.column, i);
    float sum = 0.0f;
    for (int32_t j = i + 1; j < w.count; ++j) {
      const Bar& later = w.bars[j];
      if (w.below ? !(later.close > value) : !(later.close < value))
        sum = OrderedAdd(sum, later.volume);
    }
    w.out[i] = sum;
  }
}

// Four lanes: the baseline of both builds.
struct Sse2Lanes {
  using V = __m128;
  static constexpr int kWidth = 4;
  static constexpr int32_t kGroup = kSse2VolumeGroup;
  static VELT_FORCE_INLINE V Load(const float* p) { return _mm_load_ps(p); }
  static VELT_FORCE_INLINE void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static VELT_FORCE_INLINE V Splat(float x) { return _mm_set1_ps(x); }
  static VELT_FORCE_INLINE V Zero() { return _mm_setzero_ps(); }
  static VELT_FORCE_INLINE V LaneNumbers(int first) {
    const auto f = static_cast<float>(first);
    return _mm_setr_ps(f, f + 1, f + 2, f + 3);
  }
  static VELT_FORCE_INLINE V NotGreater(V a, V b) { return _mm_cmpngt_ps(a, b); }
  static VELT_FORCE_INLINE V NotLess(V a, V b) { return _mm_cmpnlt_ps(a, b); }
  static VELT_FORCE_INLINE V Less(V a, V b) { return _mm_cmplt_ps(a, b); }
  static VELT_FORCE_INLINE V And(V a, V b) { return _mm_and_ps(a, b); }
  static VELT_FORCE_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_FORCE_INLINE void Leave() {}
};

#if VELT_AVX2_KERNELS
// Eight lanes, where the processor has AVX2. Leave() clears the upper
// halves of the registers before the scalar rest and the return: GCC leaves
// that out before a call in tail position, and SSE code after it (every
// later call of every entry, on this thread) would run at two thirds of its
// speed.
struct Avx2Lanes {
  using V = __m256;
  static constexpr int kWidth = 8;
  static constexpr int32_t kGroup = kAvx2VolumeGroup;
  static VELT_AVX2_INLINE V Load(const float* p) { return _mm256_load_ps(p); }
  static VELT_AVX2_INLINE void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static VELT_AVX2_INLINE V Splat(float x) { return _mm256_set1_ps(x); }
  static VELT_AVX2_INLINE V Zero() { return _mm256_setzero_ps(); }
  static VELT_AVX2_INLINE V LaneNumbers(int first) {
    alignas(32) float l[8];
    for (int k = 0; k < 8; ++k) l[k] = static_cast<float>(first + k);
    return _mm256_load_ps(l);
  }
  static VELT_AVX2_INLINE V NotGreater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
  static VELT_AVX2_INLINE V NotLess(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
  static VELT_AVX2_INLINE V Less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static VELT_AVX2_INLINE V And(V a, V b) { return _mm256_and_ps(a, b); }
  static VELT_AVX2_INLINE V Add(V sum, V term) { return OrderedAdd(sum, term); }
  static VELT_AVX2_INLINE void Leave() { _mm256_zeroupper(); }
};
#endif

namespace sse2 {
using Lanes = Sse2Lanes;
#define VELT_LANES_TARGET
#include "lookahead/forward_volume_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace sse2

#if VELT_AVX2_KERNELS
namespace avx2 {
using Lanes = Avx2Lanes;
#define VELT_LANES_TARGET __attribute__((target("avx2")))
#include "lookahead/forward_volume_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace avx2
#endif

}  // namespace

void SumInSse2Lanes(const VolumeWork& w) { sse2::SumInLanes(w); }

#if VELT_AVX2_KERNELS
void SumInAvx2Lanes(const VolumeWork& w) { avx2::SumInLanes(w); }
#endif

}  // namespace velt
