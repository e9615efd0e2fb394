/* velt-host's bar reader as a C library, built with the script language
 * into libvelt-script.so: programs that read bar files themselves (the
 * Python package, with ctypes) get the bars velt-host gets, with its notes
 * and its refusals, word for word.
 *
 *   VeltBarsOptions options = {0};   // every default, as velt-host without options
 *   options.thousands = VELT_THOUSANDS_DOT;
 *   VeltBars* b = velt_bars_read("100002.csv", &options, error, sizeof error);
 *   // velt_bars_count(b) bars at velt_bars_bars(b), their ExtBars at velt_bars_ext(b),
 *   // velt_bars_note(b, k) for k below velt_bars_note_count(b); then velt_bars_free(b).
 *
 * Local times are read in the process's zone (TZ) as it is when the file is
 * read. Nothing here throws or prints; what is kept from one read to the
 * next (each thread's dates read from text, and the local days of the zone
 * it last read in) never changes what a read gives. */
#ifndef VELT_BARS_H
#define VELT_BARS_H

#include <stddef.h>
#include <stdint.h>

#include "host/core/c_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How day and month are ordered in dates that put the year last. */
enum { VELT_DATE_ORDER_FOUND = 0, VELT_DATE_ORDER_DMY = 1, VELT_DATE_ORDER_MDY = 2 };
/* Where a comma is the decimal point, what a dot is. */
enum { VELT_THOUSANDS_FOUND = 0, VELT_THOUSANDS_DOT = 1, VELT_THOUSANDS_NONE = 2 };
/* What a bar with a missing value becomes. */
enum { VELT_MISSING_SKIP = 0, VELT_MISSING_NAN = 1, VELT_MISSING_REFUSE = 2 };

/* The reader's options, named as velt-host's; all zero (and NULL) is
 * velt-host's defaults. */
typedef struct VeltBarsOptions {
  const char* code;    /* --code; NULL: the file name's stem */
  int32_t index;       /* --index: nonzero marks an index; else one when the code is not digits */
  int32_t series_type; /* --series-type */
  int32_t separator;   /* --sep: ',' ';' '\t', or 0: found from the header */
  int32_t date_order;  /* --date-order: VELT_DATE_ORDER_* */
  int32_t thousands;   /* --thousands: VELT_THOUSANDS_* */
  int32_t missing;     /* --missing: VELT_MISSING_* */
  const char* close;   /* --close: the column read as the close; NULL or "": close */
  int32_t as_of;       /* --as-of: the bars up to this local day only (YYYYMMDD), or 0 */
} VeltBarsOptions;

typedef struct VeltBars VeltBars;

/* One security's bars from the file at `path`, or NULL with the reader's
 * one-line message in `error` (at most `error_size` bytes, ending in NUL).
 * A file read up to `as_of` may have no bars. */
VELT_C_API VeltBars* velt_bars_read(const char* path, const VeltBarsOptions* options, char* error,
                                    size_t error_size);
VELT_C_API void velt_bars_free(VeltBars* bars);

/* The bars, oldest first, and one ExtBar each (zeros where the file has no
 * ext column); both NULL for no bars. */
VELT_C_API int32_t velt_bars_count(const VeltBars* bars);
VELT_C_API const Bar* velt_bars_bars(const VeltBars* bars);
VELT_C_API const ExtBar* velt_bars_ext(const VeltBars* bars);

/* The security: its code text, indexFlag (1 an index; 2 an index because
 * its code is not all digits, no option having said so), the seriesType
 * word, and whether the bars carry a time of day (1) or only a date (0). */
VELT_C_API const char* velt_bars_code(const VeltBars* bars);
VELT_C_API int32_t velt_bars_index(const VeltBars* bars);
VELT_C_API int32_t velt_bars_series_type(const VeltBars* bars);
VELT_C_API int32_t velt_bars_clock_times(const VeltBars* bars);

/* What the reader says without refusing the file, one line each in the
 * order found ("x.csv:4:1: note: ..." or "...: warning: ..."); NULL past
 * the last. */
VELT_C_API int32_t velt_bars_note_count(const VeltBars* bars);
VELT_C_API const char* velt_bars_note(const VeltBars* bars, int32_t k);

#ifdef __cplusplus
}
#endif

#endif /* VELT_BARS_H */
