// The processor's way as the fast paths ask for it: VELT_CPU names a way for
// tests and benchmarks, CpuWayForced narrows it in-process, and neither
// reports more than the processor has.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cpu_features.h"

namespace velt {
namespace {

TEST(Cpu, VeltCpuNamesAWayOrNone) {
  const struct {
    const char* text;
    bool named;
    CpuWay way;
  } cases[] = {
      {"baseline", true, CpuWay::Baseline}, {"avx2", true, CpuWay::Avx2},
      {"avx512", true, CpuWay::Avx512},     {"AVX2", false, CpuWay::Baseline},
      {"sse2", false, CpuWay::Baseline},    {"", false, CpuWay::Baseline},
  };
  for (const auto& c : cases) {
    CpuWay way = CpuWay::Baseline;
    EXPECT_EQ(c.named, CpuWayFromText(c.text, &way)) << c.text;
    if (c.named) {
      EXPECT_EQ(c.way, way) << c.text;
    }
    EXPECT_EQ(!c.named, VeltCpuMisnamed(c.text)) << c.text;
  }
  CpuWay way = CpuWay::Avx2;
  EXPECT_FALSE(CpuWayFromText(nullptr, &way));
  EXPECT_FALSE(VeltCpuMisnamed(nullptr));  // unset: the processor's own way
}

// The way of this processor for this build's kernels, as the processor
// itself reports it.
CpuWay ProcessorWay() {
#if VELT_AVX2_KERNELS
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return CpuWay::Baseline;
  return __builtin_cpu_supports("avx512f") ? CpuWay::Avx512 : CpuWay::Avx2;
#else
  return CpuWay::Baseline;
#endif
}

// CTest runs this with VELT_CPU unset and with it naming each way below the
// processor's.
TEST(Cpu, TheProcessorsWayNoWiderThanVeltCpuNames) {
  CpuWay expected = ProcessorWay();
  CpuWay named;
  if (CpuWayFromText(std::getenv("VELT_CPU"), &named) && named < expected) expected = named;
  EXPECT_EQ(expected, Cpu().way);
  if (expected == CpuWay::Baseline) {
    EXPECT_FALSE(Cpu().popcnt);
  }
}

TEST(Cpu, AForcedWayNarrowsAndIsUndone) {
  const CpuFeatures before = Cpu();
  {
    const CpuWayForced baseline(CpuWay::Baseline);
    EXPECT_EQ(CpuWay::Baseline, Cpu().way);
    EXPECT_FALSE(Cpu().popcnt);
  }
  {
    const CpuWayForced avx2(CpuWay::Avx2);
    EXPECT_LE(Cpu().way, CpuWay::Avx2);
    EXPECT_LE(Cpu().way, before.way);
  }
  EXPECT_EQ(before.way, Cpu().way);
  EXPECT_EQ(before.popcnt, Cpu().popcnt);
}

}  // namespace
}  // namespace velt
