/* velt 2.16.0: the C interface of velt.dll (32-bit Windows) and libvelt.so.
 *
 * Plain C99, for C and C++ compilers on both platforms. Every function takes
 * one pointer to a CalcRecord that the caller fills, and returns an int32_t:
 * -1 for a call it refuses, otherwise the index of the first output element
 * it reports as valid. It writes only result[0] ... result[barCount - 1];
 * elements it does not write keep what the caller put there. Every entry NAME
 * has a look-back companion NAME_CALC_PREV taking the same record. The
 * function reference, functions.md, describes every entry.
 *
 * velt.dll exports each name decorated for the standard calling convention
 * with one 4-byte argument (_HH@4), which is the name a 32-bit Windows C
 * compiler gives a __stdcall function of one pointer: the declarations below
 * link against the DLL's import library as they are. VELT_SYMBOL("HH") is the
 * exported name, for GetProcAddress or dlsym.
 *
 * Define VELT_TYPES_ONLY before including this header to declare the types
 * alone, for callers that resolve the functions at run time.
 *
 * Made from the export table (exports/export_table.inc) and cmake/velt.h.in;
 * the build compiles the library against it and checks that it is current.
 */
#ifndef VELT_H_TYPES
#define VELT_H_TYPES

#include <stddef.h>
#include <stdint.h>

#define VELT_VERSION_MAJOR 2
#define VELT_VERSION_MINOR 16
#define VELT_VERSION_PATCH 0
#define VELT_VERSION_STRING "2.16.0"
/* What HVER gives: major.minor as the nearest float. */
#define VELT_VERSION_NUMBER 2.16f

/* The calling convention of every entry: __stdcall on 32-bit Windows (the
 * callee removes its argument), the platform's own elsewhere. */
#if defined(_WIN32)
#define VELT_CALL __stdcall
#define VELT_SYMBOL(name) "_" name "@4"
#else
#define VELT_CALL
#define VELT_SYMBOL(name) name
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One bar, 32 bytes. Bars are in time order, index 0 the oldest. */
typedef struct Bar {
  int32_t time;     /* seconds since 1970-01-01 00:00 UTC */
  float open;
  float high;
  float low;
  float close;
  float volume;
  float amount;     /* traded money */
  int32_t reserved; /* the host's, never read */
} Bar;

/* Twelve words per bar, parallel to the bars; the host's, named by byte
 * offset (word[k] is the word at +4k). */
typedef struct ExtBar {
  float word[12];
} ExtBar;

/* The call record. In velt.dll it is fifteen 32-bit words; natively the same
 * fields in the same order with natural alignment. */
typedef struct CalcRecord {
  int32_t host0, host1, host2; /* the host's, never read */
  const char *codeText;        /* the security's code in decimal digits */
  int32_t indexFlag;           /* nonzero: an index, which has no numeric code */
  int32_t barCount;            /* bars, extBars, result (and a series param1) */
  const Bar *bars;
  const ExtBar *extBars;
  int32_t param1Start;         /* negative: param1 is a constant; else a series valid from here */
  const float *param1;         /* null when absent */
  const float *param2;         /* a number: only its first float is read */
  const float *param3;
  const float *param4;         /* never read */
  float *result;               /* barCount floats, written, never read */
  int32_t seriesType;          /* the host's, reported by HTYPE */
} CalcRecord;

/* An entry or a companion, as GetProcAddress or dlsym gives it. */
typedef int32_t(VELT_CALL *VeltFunction)(CalcRecord *record);

/* The layouts, checked when this header is compiled (C99 has no static
 * assertion: an array of negative size stops the compiler). */
#define VELT_LAYOUT_CHECK(name, test) typedef char velt_layout_##name[(test) ? 1 : -1]
#define VELT_AT(field, at32, at64) \
  (offsetof(CalcRecord, field) == (sizeof(void *) == 4 ? (at32) : (at64)))
VELT_LAYOUT_CHECK(bar_size, sizeof(Bar) == 32);
VELT_LAYOUT_CHECK(bar_close, offsetof(Bar, close) == 16 && offsetof(Bar, amount) == 24);
VELT_LAYOUT_CHECK(ext_bar_size, sizeof(ExtBar) == 48);
VELT_LAYOUT_CHECK(record_size, sizeof(CalcRecord) == (sizeof(void *) == 4 ? 60 : 104));
VELT_LAYOUT_CHECK(code_text, VELT_AT(codeText, 12, 16));
VELT_LAYOUT_CHECK(index_flag, VELT_AT(indexFlag, 16, 24));
VELT_LAYOUT_CHECK(bar_count, VELT_AT(barCount, 20, 28));
VELT_LAYOUT_CHECK(bars, VELT_AT(bars, 24, 32));
VELT_LAYOUT_CHECK(ext_bars, VELT_AT(extBars, 28, 40));
VELT_LAYOUT_CHECK(param1_start, VELT_AT(param1Start, 32, 48));
VELT_LAYOUT_CHECK(param1, VELT_AT(param1, 36, 56));
VELT_LAYOUT_CHECK(param2, VELT_AT(param2, 40, 64));
VELT_LAYOUT_CHECK(param3, VELT_AT(param3, 44, 72));
VELT_LAYOUT_CHECK(param4, VELT_AT(param4, 48, 80));
VELT_LAYOUT_CHECK(result, VELT_AT(result, 52, 88));
VELT_LAYOUT_CHECK(series_type, VELT_AT(seriesType, 56, 96));
#undef VELT_AT
#undef VELT_LAYOUT_CHECK

#ifdef __cplusplus
}
#endif

#endif /* VELT_H_TYPES */

#if !defined(VELT_TYPES_ONLY) && !defined(VELT_H_FUNCTIONS)
#define VELT_H_FUNCTIONS

#if defined(VELT_BUILD)
#if defined(_WIN32)
#define VELT_API /* exported by the module-definition file */
#else
#define VELT_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32)
#define VELT_API __declspec(dllimport)
#else
#define VELT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The entries, with their parameters as names (`series`: the first
 * parameter is a series) and natural defaults, and their companions. */

/* --- Moving averages */

/* MYMACLOSE(n=5): average of the close over the last N bars, from bar N-1 */
VELT_API int32_t VELT_CALL MYMACLOSE(CalcRecord *record);
VELT_API int32_t VELT_CALL MYMACLOSE_CALC_PREV(CalcRecord *record);

/* HA(p=80): average of the close over the last 100-P bars */
VELT_API int32_t VELT_CALL HA(CalcRecord *record);
VELT_API int32_t VELT_CALL HA_CALC_PREV(CalcRecord *record);

/* MYMAVAR(series, n=5): average of the close over N bars, from where the series starts */
VELT_API int32_t VELT_CALL MYMAVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL MYMAVAR_CALC_PREV(CalcRecord *record);

/* MYMVAR(series, n=3): average of the series over its last N values */
VELT_API int32_t VELT_CALL MYMVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL MYMVAR_CALC_PREV(CalcRecord *record);

/* HMAVAR(series, code=4): single-precision average of the chosen price over N bars; looks ahead: to
 * the last bar: the series' last value is the window length */
VELT_API int32_t VELT_CALL HMAVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HMAVAR_CALC_PREV(CalcRecord *record);

/* --- Constant and counter series */

/* HM(n=1): bar numbers: 1 at the first bar, or 1 at the last bar; looks ahead: to the last bar when
 * N is above 10 (the numbers count down to the last bar); none for N of 10 or less */
VELT_API int32_t VELT_CALL HM(CalcRecord *record);
VELT_API int32_t VELT_CALL HM_CALC_PREV(CalcRecord *record);

/* HIA(n=1): 1.0 from bar N-1 on */
VELT_API int32_t VELT_CALL HIA(CalcRecord *record);
VELT_API int32_t VELT_CALL HIA_CALC_PREV(CalcRecord *record);

/* HHIA(n=1): 1.0 from bar N-1 on */
VELT_API int32_t VELT_CALL HHIA(CalcRecord *record);
VELT_API int32_t VELT_CALL HHIA_CALC_PREV(CalcRecord *record);

/* HII(n=0): 0.0 everywhere, 1.0 at the bar N bars before the last; looks ahead: to the last bar:
 * the marked bar is counted back from the last one */
VELT_API int32_t VELT_CALL HII(CalcRecord *record);
VELT_API int32_t VELT_CALL HII_CALC_PREV(CalcRecord *record);

/* HVER(n=1): the library version 2.16 from bar N-1 on */
VELT_API int32_t VELT_CALL HVER(CalcRecord *record);
VELT_API int32_t VELT_CALL HVER_CALC_PREV(CalcRecord *record);

/* HTYPE(n=1): the host's series type from bar N-1 on */
VELT_API int32_t VELT_CALL HTYPE(CalcRecord *record);
VELT_API int32_t VELT_CALL HTYPE_CALC_PREV(CalcRecord *record);

/* HZQDM(n=1): the security's numeric code at every bar (0 for an index) */
VELT_API int32_t VELT_CALL HZQDM(CalcRecord *record);
VELT_API int32_t VELT_CALL HZQDM_CALC_PREV(CalcRecord *record);

/* HRAND(n=1): pseudo-random numbers in [0, 1] from bar N-1 on */
VELT_API int32_t VELT_CALL HRAND(CalcRecord *record);
VELT_API int32_t VELT_CALL HRAND_CALC_PREV(CalcRecord *record);

/* --- Run and step series */

/* HSSVAR(series, x=0): bars the series has stayed within 0.0001 of its run's first value */
VELT_API int32_t VELT_CALL HSSVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HSSVAR_CALC_PREV(CalcRecord *record);

/* HBSVAR(series, x=0): 1.0 while the series stays positive; -1 at the first value that is not;
 * looks ahead: none for its values; its result, -1 once a later value is not positive, to the last
 * bar */
VELT_API int32_t VELT_CALL HBSVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HBSVAR_CALC_PREV(CalcRecord *record);

/* --- Price blend */

/* HZX(p=0): amount per volume x 0.01, or for an index (3 close + low + high + open) / 6 */
VELT_API int32_t VELT_CALL HZX(CalcRecord *record);
VELT_API int32_t VELT_CALL HZX_CALC_PREV(CalcRecord *record);

/* --- Suffix extremes */

/* HH(code=0): highest value of the field from each bar to the last; looks ahead: to the last bar */
VELT_API int32_t VELT_CALL HH(CalcRecord *record);
VELT_API int32_t VELT_CALL HH_CALC_PREV(CalcRecord *record);

/* HL(code=0): lowest value of the field from each bar to the last; looks ahead: to the last bar */
VELT_API int32_t VELT_CALL HL(CalcRecord *record);
VELT_API int32_t VELT_CALL HL_CALC_PREV(CalcRecord *record);

/* HHHH(code=0): highest value of the field over the bars after each bar; last bar not written;
 * looks ahead: to the last bar */
VELT_API int32_t VELT_CALL HHHH(CalcRecord *record);
VELT_API int32_t VELT_CALL HHHH_CALC_PREV(CalcRecord *record);

/* HLLL(code=0): lowest value of the field over the bars after each bar; last bar not written; looks
 * ahead: to the last bar */
VELT_API int32_t VELT_CALL HLLL(CalcRecord *record);
VELT_API int32_t VELT_CALL HLLL_CALC_PREV(CalcRecord *record);

/* --- Windowed forward extremes */

/* HHH(code=0, n=20): highest value of the field over each bar and the N-1 bars after it; looks
 * ahead: N - 1 bars (N: the second parameter); none for N of 1 or less */
VELT_API int32_t VELT_CALL HHH(CalcRecord *record);
VELT_API int32_t VELT_CALL HHH_CALC_PREV(CalcRecord *record);

/* HLL(code=0, n=20): lowest value of the field over each bar and the N-1 bars after it; looks
 * ahead: N - 1 bars (N: the second parameter); none for N of 1 or less */
VELT_API int32_t VELT_CALL HLL(CalcRecord *record);
VELT_API int32_t VELT_CALL HLL_CALC_PREV(CalcRecord *record);

/* --- Forward reference */

/* HB(code=0, n=1): the field of the bar N-1 bars ahead, or of the last bar; looks ahead: N - 1 bars
 * (N: the second parameter); none for N of 1 or less */
VELT_API int32_t VELT_CALL HB(CalcRecord *record);
VELT_API int32_t VELT_CALL HB_CALC_PREV(CalcRecord *record);

/* --- Extreme markers */

/* HV(code=0): 1 where a later bar is higher, else 0; last bar 1; looks ahead: to the last bar */
VELT_API int32_t VELT_CALL HV(CalcRecord *record);
VELT_API int32_t VELT_CALL HV_CALC_PREV(CalcRecord *record);

/* HV1(code=0): 1 where a later bar is higher, else 0; last bar 0, bar 0 not written; looks ahead:
 * to the last bar */
VELT_API int32_t VELT_CALL HV1(CalcRecord *record);
VELT_API int32_t VELT_CALL HV1_CALC_PREV(CalcRecord *record);

/* --- Match distance */

/* HMPA(code_a=0, code_b=0): bars back to the nearest earlier bar whose field B lies within 0.003 of
 * this bar's field A, 0 if none; looks ahead: 1 bar at the first bar only (0 there for a single
 * bar, left as it was once there are more); none elsewhere */
VELT_API int32_t VELT_CALL HMPA(CalcRecord *record);
VELT_API int32_t VELT_CALL HMPA_CALC_PREV(CalcRecord *record);

/* --- Field picker and weighted price */

/* HMP1A(code=0, x=0): the chosen field of every bar */
VELT_API int32_t VELT_CALL HMP1A(CalcRecord *record);
VELT_API int32_t VELT_CALL HMP1A_CALC_PREV(CalcRecord *record);

/* HOK(code=0, w=2): (W*close+low+high+open)/(W+3) for W > 0, else the chosen field */
VELT_API int32_t VELT_CALL HOK(CalcRecord *record);
VELT_API int32_t VELT_CALL HOK_CALC_PREV(CalcRecord *record);

/* --- Zone counts and forward volume sums */

/* HXD(n, t): how many closes and opens of the N bars before lie from T below the close up to it */
VELT_API int32_t VELT_CALL HXD(CalcRecord *record);
VELT_API int32_t VELT_CALL HXD_CALC_PREV(CalcRecord *record);

/* HHHV(code=0, mode=1): volume of all later bars whose close is at or below (at or above) the
 * chosen field; looks ahead: to the last bar */
VELT_API int32_t VELT_CALL HHHV(CalcRecord *record);
VELT_API int32_t VELT_CALL HHHV_CALC_PREV(CalcRecord *record);

/* --- Price stores */

/* HIO(slot, value): stores the value in the open store's slot; also writes it at that bar */
VELT_API int32_t VELT_CALL HIO(CalcRecord *record);
VELT_API int32_t VELT_CALL HIO_CALC_PREV(CalcRecord *record);

/* HIH(slot, value): stores the value in the high store's slot; also writes it at that bar */
VELT_API int32_t VELT_CALL HIH(CalcRecord *record);
VELT_API int32_t VELT_CALL HIH_CALC_PREV(CalcRecord *record);

/* HIL(slot, value): stores the value in the low store's slot; also writes it at that bar */
VELT_API int32_t VELT_CALL HIL(CalcRecord *record);
VELT_API int32_t VELT_CALL HIL_CALC_PREV(CalcRecord *record);

/* HIC(slot, value): stores the value in the close store's slot; also writes it at that bar */
VELT_API int32_t VELT_CALL HIC(CalcRecord *record);
VELT_API int32_t VELT_CALL HIC_CALC_PREV(CalcRecord *record);

/* HIV(slot, value): stores the value in the volume store's slot; also writes it at that bar */
VELT_API int32_t VELT_CALL HIV(CalcRecord *record);
VELT_API int32_t VELT_CALL HIV_CALC_PREV(CalcRecord *record);

/* HOO(slot): the open store's slot, at the last bar; looks ahead: 1 bar: it writes the last bar
 * only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HOO(CalcRecord *record);
VELT_API int32_t VELT_CALL HOO_CALC_PREV(CalcRecord *record);

/* HOH(slot): the high store's slot, at the last bar; looks ahead: 1 bar: it writes the last bar
 * only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HOH(CalcRecord *record);
VELT_API int32_t VELT_CALL HOH_CALC_PREV(CalcRecord *record);

/* HOL(slot): the low store's slot, at the last bar; looks ahead: 1 bar: it writes the last bar
 * only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HOL(CalcRecord *record);
VELT_API int32_t VELT_CALL HOL_CALC_PREV(CalcRecord *record);

/* HOC(slot): the close store's slot, at the last bar; looks ahead: 1 bar: it writes the last bar
 * only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HOC(CalcRecord *record);
VELT_API int32_t VELT_CALL HOC_CALC_PREV(CalcRecord *record);

/* HOV(slot): the volume store's slot, at the last bar; looks ahead: 1 bar: it writes the last bar
 * only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HOV(CalcRecord *record);
VELT_API int32_t VELT_CALL HOV_CALC_PREV(CalcRecord *record);

/* HINVAR(series, store, slot): stores the series' last value in the chosen store's slot; also
 * writes it at that bar; looks ahead: to the last bar: the value written is the series' last value
 * */
VELT_API int32_t VELT_CALL HINVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HINVAR_CALC_PREV(CalcRecord *record);

/* --- Store-backed forward reference */

/* HBB(code=0, n=1): the field N bars ahead; beyond the last bar, the price store's slot k for the
 * k-th bar after it; looks ahead: N bars (N: the second parameter), and past the last bar the
 * stored prices; none for N of 0 or less */
VELT_API int32_t VELT_CALL HBB(CalcRecord *record);
VELT_API int32_t VELT_CALL HBB_CALC_PREV(CalcRecord *record);

/* --- Hold registers */

/* HINNVAR(series, y, slot): the series where positive, else the last positive value held in the
 * slot; 0 at the last bar where the series meets Y; looks ahead: 1 bar: 0 at the last bar where the
 * series meets Y, which one more bar undoes */
VELT_API int32_t VELT_CALL HINNVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HINNVAR_CALC_PREV(CalcRecord *record);

/* HINCVAR(series, y, slot): the series where positive, else the held value plus 1 on every bar; 0
 * at the last bar where the series meets Y; looks ahead: 1 bar: 0 at the last bar where the series
 * meets Y, which one more bar undoes */
VELT_API int32_t VELT_CALL HINCVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HINCVAR_CALC_PREV(CalcRecord *record);

/* HDECVAR(series, y, slot): the series where positive, else the held value minus 1 on every bar; 0
 * at the last bar where the series meets Y; looks ahead: 1 bar: 0 at the last bar where the series
 * meets Y, which one more bar undoes */
VELT_API int32_t VELT_CALL HDECVAR(CalcRecord *record);
VELT_API int32_t VELT_CALL HDECVAR_CALC_PREV(CalcRecord *record);

/* --- Security change flag */

/* HBH(mode=1): 1: 1 on a change of security since the last ask, else 0; 2: the code remembered,
 * from bar 1 */
VELT_API int32_t VELT_CALL HBH(CalcRecord *record);
VELT_API int32_t VELT_CALL HBH_CALC_PREV(CalcRecord *record);

/* --- Calendar numbers and clock */

/* HD(n=1): today's date number (year-1900)*10000+month*100+day, from bar N-1 */
VELT_API int32_t VELT_CALL HD(CalcRecord *record);
VELT_API int32_t VELT_CALL HD_CALC_PREV(CalcRecord *record);

/* HT(n=1): the time of day hour*10000+minute*100+second, from bar N-1 */
VELT_API int32_t VELT_CALL HT(CalcRecord *record);
VELT_API int32_t VELT_CALL HT_CALC_PREV(CalcRecord *record);

/* HDD(t): each bar's date number, 0 for bars dated before T */
VELT_API int32_t VELT_CALL HDD(CalcRecord *record);
VELT_API int32_t VELT_CALL HDD_CALC_PREV(CalcRecord *record);

/* HMM(t): 1, 2, 3, ... over the bars dated T or later, 0 for bars before T */
VELT_API int32_t VELT_CALL HMM(CalcRecord *record);
VELT_API int32_t VELT_CALL HMM_CALC_PREV(CalcRecord *record);

/* --- Fixed date windows */

/* HLD(x=1): 0 for bars dated inside the fixed market-wide windows of 1997-2005, else 1 */
VELT_API int32_t VELT_CALL HLD(CalcRecord *record);
VELT_API int32_t VELT_CALL HLD_CALC_PREV(CalcRecord *record);

/* --- Per-security date windows */

/* HI1A(n=1): 1 for bars dated in the security's windows or outside 1999-05-31 to 2002-12-08, else 0
 * */
VELT_API int32_t VELT_CALL HI1A(CalcRecord *record);
VELT_API int32_t VELT_CALL HI1A_CALC_PREV(CalcRecord *record);

/* --- Code hand-off and launch */

/* HZQDMF(n=1): the security's code from bar N-1, after writing a new code to c:\velt\tlsw.txt and
 * launching c:\velt\mrb.exe */
VELT_API int32_t VELT_CALL HZQDMF(CalcRecord *record);
VELT_API int32_t VELT_CALL HZQDMF_CALC_PREV(CalcRecord *record);

/* --- Record append files */

/* HZQDMFX(series, file=0, prefix=1): for a new code, appends code, last bar's date and last value
 * to c:\kqout\kqN.txt, and gives the last value at the last bar; looks ahead: 1 bar: it writes the
 * last bar only, and one more bar moves that on */
VELT_API int32_t VELT_CALL HZQDMFX(CalcRecord *record);
VELT_API int32_t VELT_CALL HZQDMFX_CALC_PREV(CalcRecord *record);

#ifdef __cplusplus
}
#endif

#endif /* VELT_H_FUNCTIONS */
