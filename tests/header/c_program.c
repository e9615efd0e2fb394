/* A C99 program that uses velt through include/velt.h alone, linked against
 * the library (natively libvelt.so, on Windows velt.dll through an import
 * library): the layout, the calling convention and the exported names as a C
 * compiler sees them. Prints each fault and exits 1 if there was any. */
#include <stdio.h>
#include <string.h>

#include "velt.h"

#if defined(_WIN32)
#include <windows.h>
#endif

static int failures = 0;

#define CHECK(test)                                             \
  do {                                                          \
    if (!(test)) {                                              \
      printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #test); \
      ++failures;                                               \
    }                                                           \
  } while (0)

enum { kBars = 4 };
static Bar bars[kBars];
static ExtBar ext[kBars];
static float out[kBars];
static const float untouched = -99.0f;

/* A record over the four bars with closes 5, 3, 6, 4 and up to two
 * parameters: p1 a constant (start < 0) or a series (start >= 0). */
static CalcRecord Record(const float *p1, int32_t start, const float *p2) {
  static const float closes[kBars] = {5.0f, 3.0f, 6.0f, 4.0f};
  CalcRecord r;
  int i;
  memset(&r, 0, sizeof r);
  for (i = 0; i < kBars; ++i) {
    memset(&bars[i], 0, sizeof bars[i]);
    bars[i].time = 1024660800 + 86400 * i; /* 2002-06-21 12:00 UTC on */
    bars[i].open = bars[i].high = bars[i].low = bars[i].close = closes[i];
    bars[i].volume = 100.0f * (float)(i + 1);
    out[i] = untouched;
  }
  r.codeText = "600000";
  r.barCount = kBars;
  r.bars = bars;
  r.extBars = ext;
  r.param1Start = start;
  r.param1 = p1;
  r.param2 = p2;
  r.result = out;
  return r;
}

static int Same(const float *a, const float *b) { return memcmp(a, b, kBars * sizeof *a) == 0; }

int main(void) {
  const float code0 = 0.0f, two = 2.0f, one = 1.0f;
  const float series[kBars] = {1.0f, 2.0f, 4.0f, 8.0f};
  CalcRecord r;
  int k;

  /* The suffix highest close, and its look-back: the code minus 1. */
  r = Record(&code0, -1, NULL);
  CHECK(HH(&r) == 0);
  {
    const float want[kBars] = {6.0f, 6.0f, 6.0f, 4.0f};
    CHECK(Same(out, want));
  }
  CHECK(HH_CALC_PREV(&r) == -1);

  /* A moving average from bar N - 1; the element before it is untouched. */
  r = Record(&two, -1, NULL);
  CHECK(MYMACLOSE(&r) == 1);
  {
    const float want[kBars] = {-99.0f, 4.0f, 4.5f, 5.0f};
    CHECK(Same(out, want));
  }

  /* A series parameter from bar 0, the look-back from the second parameter. */
  r = Record(series, 0, &two);
  CHECK(MYMVAR(&r) == 1);
  {
    const float want[kBars] = {-99.0f, 1.5f, 3.0f, 6.0f};
    CHECK(Same(out, want));
  }
  CHECK(MYMVAR_CALC_PREV(&r) == 1);

  /* The version the library reports is the header's. */
  r = Record(&one, -1, NULL);
  CHECK(HVER(&r) == 0);
  CHECK(out[0] == (float)VELT_VERSION_NUMBER); /* the cast drops x87 excess precision */

  /* A record that breaks the shape is refused and nothing is written. */
  r = Record(&code0, -1, &two);
  CHECK(HH(&r) == -1);
  CHECK(out[0] == untouched && out[3] == untouched);

  /* Many calls in a row: a caller and a callee that disagreed on who removes
   * the argument would have moved the stack by now. */
  for (k = 0; k < 1000; ++k) {
    r = Record(&code0, -1, NULL);
    CHECK(HL(&r) == 0);
  }
  CHECK(out[0] == 3.0f && out[3] == 4.0f);

#if defined(_WIN32)
  /* The exported name a run-time caller asks for, typed by the header. */
  {
    HMODULE dll = GetModuleHandleA("velt.dll");
    VeltFunction hl = (VeltFunction)(void (*)(void))GetProcAddress(dll, VELT_SYMBOL("HL"));
    CHECK(dll != NULL && hl != NULL);
    if (hl != NULL) {
      r = Record(&code0, -1, NULL);
      CHECK(hl(&r) == 0 && out[1] == 3.0f);
    }
  }
#else
  {
    VeltFunction hl = HL;
    r = Record(&code0, -1, NULL);
    CHECK(hl(&r) == 0 && out[1] == 3.0f);
  }
#endif

  if (failures == 0) printf("velt.h %s: every check passed\n", VELT_VERSION_STRING);
  return failures == 0 ? 0 : 1;
}
