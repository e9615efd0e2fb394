// What the processor can do beyond the baseline both builds assume (SSE2),
// probed once, and which of it each build has kernels for. Every fast path
// asks Cpu() once per call, at its top, and hands the answer to the kernel
// it picks; no kernel asks again.
#pragma once

#include <cstdint>
#include <string_view>

// Both builds, the 64-bit native library and the 32-bit DLL, compile AVX2
// and AVX-512 variants of their SIMD kernels beside the SSE2 ones (the probe
// reports each only where the system also saves the wider registers);
// 64-bit Windows is left out, as its compilers do not align the stack slots
// of 256-bit values. Only the native build has POPCNT variants: in the DLL
// the instruction measured no faster than the portable count. A dispatcher
// compiles the cases of a variant only where its macro is 1; Cpu() never
// reports a variant the build lacks.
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

// The SIMD kernels a fast path runs, narrowest first. A kernel that has no
// AVX-512 variant runs its AVX2 one under Avx512.
enum class CpuWay : uint8_t { Baseline, Avx2, Avx512 };

struct CpuFeatures {
  CpuWay way = CpuWay::Baseline;
  bool popcnt = false;  // the population count instruction (never on the baseline)
};

// The features of this processor that this build has kernels for, no more
// than VELT_CPU allows where it is set when first asked (baseline, avx2 or
// avx512: for tests and benchmarks; any other value leaves the processor's
// choice) and than a CpuWayForced in force allows.
CpuFeatures Cpu();

// VELT_CPU's way, or false where it is unset or names none (the library then
// leaves the processor's choice; the tests and the benchmarks refuse such a
// value with a note).
inline bool CpuWayFromText(const char* text, CpuWay* way) {
  if (text == nullptr) return false;
  const std::string_view t = text;
  if (t == "baseline") {
    *way = CpuWay::Baseline;
  } else if (t == "avx2") {
    *way = CpuWay::Avx2;
  } else if (t == "avx512") {
    *way = CpuWay::Avx512;
  } else {
    return false;
  }
  return true;
}

// Whether VELT_CPU is set to something that names no way; the programs that
// read it for their user refuse to run then.
inline bool VeltCpuMisnamed(const char* text) {
  CpuWay way;
  return text != nullptr && !CpuWayFromText(text, &way);
}

// For tests, fuzz targets and benchmarks: while one of these lives, Cpu()
// reports at most `way` (and of it only what the processor has), so that
// the narrower kernels run where the processor could do more. It changes
// what every thread sees: use it where no other call runs.
class CpuWayForced {
 public:
  explicit CpuWayForced(CpuWay way);
  ~CpuWayForced();
  CpuWayForced(const CpuWayForced&) = delete;
  CpuWayForced& operator=(const CpuWayForced&) = delete;

 private:
  uint32_t before_;
};

}  // namespace velt
