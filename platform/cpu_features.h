// What the processor can do beyond the baseline both builds assume (SSE2),
// probed once, and which of it each build has code for.
#pragma once

#include <cstdint>

// Both builds, the 64-bit native library and the 32-bit DLL, compile AVX2
// variants of a few kernels beside the baseline ones, and an AVX-512 one of
// the sliding window sums (the probe reports each only where the system
// also saves the wider registers); 64-bit Windows is left out, as its
// compilers do not align the stack slots of 256-bit values. Only the
// native build has POPCNT variants: in the DLL the instruction measured no
// faster than the portable count.
#if (defined(__x86_64__) && !defined(_WIN32)) || defined(__i386__)
#define VELT_AVX2_KERNELS 1
#else
#define VELT_AVX2_KERNELS 0
#endif
#if defined(__x86_64__) && !defined(_WIN32)
#define VELT_POPCNT_KERNELS 1
#else
#define VELT_POPCNT_KERNELS 0
#endif

namespace velt {

struct CpuFeatures {
  bool avx2 = false;    // 256-bit integer and floating-point lanes
  bool popcnt = false;  // the population count instruction
  bool avx512 = false;  // 512-bit lanes (AVX-512 F), reported only with AVX2
};

// The features of this processor that this build has kernels for.
CpuFeatures Cpu();

// For tests and fuzz targets: while one of these lives, Cpu() reports only
// the features in `allowed` (and of those only what the processor has), so
// that the baseline kernels run where the processor could do more. It
// changes what every thread sees: use it where no other call runs.
class CpuFeaturesLimited {
 public:
  explicit CpuFeaturesLimited(CpuFeatures allowed);
  ~CpuFeaturesLimited();
  CpuFeaturesLimited(const CpuFeaturesLimited&) = delete;
  CpuFeaturesLimited& operator=(const CpuFeaturesLimited&) = delete;

 private:
  uint32_t before_;
};

}  // namespace velt
