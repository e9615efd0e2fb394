// Additions whose operand order is kept, for sums that may hold NaNs.
//
// Where both operands of an x86 addition are NaN, the result is the first
// operand's NaN (quieted), so a running sum `sum = sum + term` keeps the NaN
// it met first. A compiler takes floating-point addition as commutative and
// may swap the operands when it allocates registers, differently in the
// 64-bit and the 32-bit build, and then the term's NaN wins. These helpers
// issue the one addition instruction with the sum as its first operand.
// Every other result is that of a plain `a + b`.
#pragma once

#include "platform/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

// a + b, with a's NaN kept where both are NaN.
[[gnu::always_inline]] inline double OrderedAdd(double a, double b) {
#if defined(__SSE2__)
  asm("addsd %1, %0" : "+x"(a) : "xm"(b));
  return a;
#else
  return a + b;
#endif
}

[[gnu::always_inline]] inline float OrderedAdd(float a, float b) {
#if defined(__SSE2__)
  asm("addss %1, %0" : "+x"(a) : "xm"(b));
  return a;
#else
  return a + b;
#endif
}

#if defined(__SSE2__)
// Lane by lane a + b, with a's NaNs kept. The term stays in a register: a
// packed SSE operand from memory must be 16-byte aligned.
[[gnu::always_inline]] inline __m128d OrderedAdd(__m128d a, __m128d b) {
  asm("addpd %1, %0" : "+x"(a) : "x"(b));
  return a;
}

[[gnu::always_inline]] inline __m128 OrderedAdd(__m128 a, __m128 b) {
  asm("addps %1, %0" : "+x"(a) : "x"(b));
  return a;
}
#endif

#if VELT_AVX2_KERNELS
// The same for AVX lanes, in functions built for AVX2.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256d OrderedAdd(__m256d a,
                                                                                 __m256d b) {
  __m256d sum;
  asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256 OrderedAdd(__m256 a,
                                                                                __m256 b) {
  __m256 sum;
  asm("vaddps %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}
#endif

}  // namespace velt
