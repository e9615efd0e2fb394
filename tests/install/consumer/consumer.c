/* Averages five closes over three bars with velt and prints what it got. */
#include <stdio.h>
#include <string.h>

#include <velt.h>

/* Fills one record and hands it to two library calls, changing only param1 between them. The exit
   code is 0 only if the average starts at bar 2, the first with three closes. */
int main(void) {
  Bar bars[5];
  ExtBar ext[5];
  float out[5] = {0};
  const float n = 3.0f, one = 1.0f;
  CalcRecord r;
  int i, first;
  memset(bars, 0, sizeof bars);
  memset(ext, 0, sizeof ext);
  for (i = 0; i < 5; ++i) bars[i].close = (float)(10 + i);
  memset(&r, 0, sizeof r);
  r.barCount = 5;
  r.bars = bars;
  r.extBars = ext;
  r.param1Start = -1;
  r.param1 = &one;
  r.result = out;
  HVER(&r);
  printf("velt %g (header %s):", out[0], VELT_VERSION_STRING);
  r.param1 = &n;
  first = MYMACLOSE(&r);
  /* Closes 10 to 14 give 11, 12 and 13. */
  for (i = first; i < 5; ++i) printf(" %g", out[i]);
  printf("\n");
  return first == 2 ? 0 : 1;
}
