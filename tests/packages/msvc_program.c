/* A program as Microsoft's toolchain builds one against the zip: compiled
 * for i686-pc-windows-msvc with nothing but velt.h and the compiler's own
 * headers, linked by an MSVC-compatible linker through velt.lib (and a
 * small import library of msvcrt.dll for printf and exit, in place of the C
 * run time's). It runs worked examples of the function reference through
 * velt.dll and prints each fault; "every check passed" when there was none.
 */
#include "velt.h"

int printf(const char *format, ...);
void exit(int status);
/* The linker asks for this mark of floating-point use, which the C run
 * time would define. */
int _fltused = 0;

enum { kMaxBars = 8 };

/* One worked example: the closes, the function and its parameter, the
 * outputs from the first valid bar on, the result and the look-back. */
typedef struct Example {
  const char *name;
  VeltFunction function;
  VeltFunction companion;
  int bars;
  float closes[kMaxBars];
  float param;
  int32_t result;
  int32_t lookback;
  float want[kMaxBars];
} Example;

int main(void) {
  static const Example examples[] = {
      {"MYMACLOSE(3)",
       MYMACLOSE,
       MYMACLOSE_CALC_PREV,
       6,
       {10, 11, 12, 13, 14, 15},
       3.0f,
       2,
       2,
       {0, 0, 11, 12, 13, 14}},
      {"HH(0)", HH, HH_CALC_PREV, 4, {5, 3, 6, 4}, 0.0f, 0, -1, {6, 6, 6, 4}},
      {"HVER(2)",
       HVER,
       HVER_CALC_PREV,
       4,
       {1, 1, 1, 1},
       2.0f,
       1,
       1,
       {0, VELT_VERSION_NUMBER, VELT_VERSION_NUMBER, VELT_VERSION_NUMBER}},
  };
  static Bar bars[kMaxBars];
  static ExtBar ext[kMaxBars];
  static float out[kMaxBars];
  const float untouched = -99.0f;
  int failures = 0;
  unsigned e;
  for (e = 0; e < sizeof examples / sizeof examples[0]; ++e) {
    const Example *x = &examples[e];
    CalcRecord r = {0};
    int32_t result, lookback;
    int i;
    for (i = 0; i < x->bars; ++i) {
      bars[i].open = bars[i].high = bars[i].low = bars[i].close = x->closes[i];
      bars[i].volume = 100.0f;
      out[i] = untouched;
    }
    r.codeText = "600000";
    r.barCount = x->bars;
    r.bars = bars;
    r.extBars = ext;
    r.param1Start = -1;
    r.param1 = &x->param;
    r.result = out;
    result = x->function(&r);
    lookback = x->companion(&r);
    if (result != x->result || lookback != x->lookback) {
      printf("failed: %s gave result %d and look-back %d, not %d and %d\n", x->name, (int)result,
             (int)lookback, (int)x->result, (int)x->lookback);
      ++failures;
    }
    for (i = 0; i < x->bars; ++i) {
      const float want = i < x->result ? untouched : x->want[i];
      if (out[i] != want) {
        printf("failed: %s at bar %d gave %g, not %g\n", x->name, i, out[i], want);
        ++failures;
      }
    }
    printf("%s: result %d, look-back %d\n", x->name, (int)result, (int)lookback);
  }
  if (failures == 0) printf("every check passed\n");
  exit(failures == 0 ? 0 : 1);
  return 0;
}
