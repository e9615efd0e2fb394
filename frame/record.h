// The call record that crosses the boundary between the charting host and
// velt, and the per-bar records it points to. The layouts are shared with the
// host: field order and widths bind.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VELT_CALL __stdcall
#else
#define VELT_CALL
#endif

namespace velt {

struct Bar {
  int32_t time;  // seconds since 1970-01-01 00:00 UTC
  float open;
  float high;
  float low;
  float close;
  float volume;
  float amount;
  int32_t reserved;  // host data, never read
};

// Twelve words per bar, owned by the host and named by byte offset.
struct ExtBar {
  float word[12];
};

struct CalcRecord {
  int32_t host0, host1, host2;  // host data, never read
  const char* codeText;
  int32_t indexFlag;
  int32_t barCount;
  const Bar* bars;
  const ExtBar* extBars;
  int32_t param1Start;  // negative: param1 is a constant
  const float* param1;
  const float* param2;
  const float* param3;
  const float* param4;  // never dereferenced
  float* result;        // written, never read
  int32_t seriesType;
};

static_assert(sizeof(Bar) == 32, "Bar is 32 bytes");
static_assert(sizeof(ExtBar) == 48, "ExtBar is 48 bytes");
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(CalcRecord) == 60, "the record is fifteen 32-bit words");
static_assert(offsetof(CalcRecord, codeText) == 12);
static_assert(offsetof(CalcRecord, indexFlag) == 16);
static_assert(offsetof(CalcRecord, barCount) == 20);
static_assert(offsetof(CalcRecord, bars) == 24);
static_assert(offsetof(CalcRecord, extBars) == 28);
static_assert(offsetof(CalcRecord, param1Start) == 32);
static_assert(offsetof(CalcRecord, param1) == 36);
static_assert(offsetof(CalcRecord, param2) == 40);
static_assert(offsetof(CalcRecord, param3) == 44);
static_assert(offsetof(CalcRecord, param4) == 48);
static_assert(offsetof(CalcRecord, result) == 52);
static_assert(offsetof(CalcRecord, seriesType) == 56);
#endif

// The number of bars a function may touch: a negative count is no bars.
inline int32_t BarCount(const CalcRecord& r) { return r.barCount > 0 ? r.barCount : 0; }

}  // namespace velt
