/* velt's script language as a C library (libvelt-script.so): the parser and
 * evaluator of velt-host, for programs that run scripts themselves (the
 * Python package loads it with ctypes beside libvelt.so). It calls the
 * entries through function pointers that the caller resolved in its own
 * copy of the library, so the library's state is the caller's.
 *
 *   VeltScript* s = velt_script_parse("ma = MYMACLOSE(5); up = C > ma", "-e", err, sizeof err);
 *   VeltScriptLibrary* lib = velt_script_library(names, entries, companions, 54, err, sizeof err);
 *   velt_script_run(s, lib, "600000", 0, 0, bars, ext, count, values, results, lookbacks,
 *                   starts, err, sizeof err);
 *
 * Every function returns NULL or a negative number on a fault and writes a
 * one-line message into `error` (at most `error_size` bytes, ending in NUL).
 * Nothing here throws, prints or keeps global state. */
#ifndef VELT_SCRIPT_H
#define VELT_SCRIPT_H

#include <stddef.h>
#include <stdint.h>

#ifndef VELT_TYPES_ONLY
#define VELT_TYPES_ONLY
#include "include/velt.h"
#undef VELT_TYPES_ONLY
#else
#include "include/velt.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#define VELT_SCRIPT_API __attribute__((visibility("default")))
#else
#define VELT_SCRIPT_API
#endif

typedef struct VeltScript VeltScript;
typedef struct VeltScriptLibrary VeltScriptLibrary;

/* The statements of a script, in the order they run; `source` names it in
 * messages ("source:line:column: ..."). */
VELT_SCRIPT_API VeltScript* velt_script_parse(const char* text, const char* source, char* error,
                                              size_t error_size);
VELT_SCRIPT_API void velt_script_free(VeltScript* script);

VELT_SCRIPT_API int32_t velt_script_count(const VeltScript* script);

/* A text of statement k: 0 its name ("" when unnamed), 1 its expression as
 * text, 2 its label (the name, or the text, HH(1)_2 for the second HH(1)),
 * 3 the entry it calls ("" for any other statement). NULL for no such text. */
VELT_SCRIPT_API const char* velt_script_text(const VeltScript* script, int32_t k, int32_t what);

/* Statement k's line and column, whether its entry keeps state between
 * calls, and the statements it names directly (written into `used`, up to
 * `room` of them; the count is returned). */
VELT_SCRIPT_API int32_t velt_script_position(const VeltScript* script, int32_t k, int32_t* line,
                                             int32_t* column);
VELT_SCRIPT_API int32_t velt_script_keeps_state(const VeltScript* script, int32_t k);
VELT_SCRIPT_API int32_t velt_script_uses(const VeltScript* script, int32_t k, int32_t* used,
                                         int32_t room);

/* What statement k reads: the bar fields it names itself (bit 0 open, 1
 * high, 2 low, 3 close, 4 volume, 5 amount) into `fields`, and for an entry
 * call its parameters' numbers (0 for a series) into `numbers`, up to `room`
 * of them; returns how many numbers the call has (0 for an expression). */
VELT_SCRIPT_API int32_t velt_script_reads(const VeltScript* script, int32_t k, int32_t* fields,
                                          float* numbers, int32_t room);

/* An entry call's arguments (0 for an expression): for each, its kind in
 * `kinds` (0 a number, 1 a bar field, 2 an earlier statement's output), its
 * number in `numbers` and, for a field or a statement, its field code (0
 * open ... 5 amount) or the statement's index in `values`, up to `room`. */
VELT_SCRIPT_API int32_t velt_script_arguments(const VeltScript* script, int32_t k, int32_t* kinds,
                                              float* numbers, int32_t* values, int32_t room);

/* The statements `keep` (`count` indices, ascending) as a script of their
 * own, references renumbered; each must name only kept statements. */
VELT_SCRIPT_API VeltScript* velt_script_select(const VeltScript* script, const int32_t* keep,
                                               int32_t count, char* error, size_t error_size);

/* The library's entries: for each of `count` names its function and its
 * NAME_CALC_PREV companion. Every entry of the catalogue must be given. */
typedef int32_t(VELT_CALL* VeltScriptFunction)(CalcRecord*);
VELT_SCRIPT_API VeltScriptLibrary* velt_script_library(const char* const* names,
                                                       const VeltScriptFunction* entries,
                                                       const VeltScriptFunction* companions,
                                                       int32_t count, char* error,
                                                       size_t error_size);
VELT_SCRIPT_API void velt_script_library_free(VeltScriptLibrary* library);

/* Runs the script over one security's `count` bars. `values` has room for
 * count floats per statement (statement after statement; a blank element
 * holds the untouched marker 0x7FC0FEED), `results`, `lookbacks` and
 * `starts` one integer each: the result, the look-back and, for an entry
 * given a series, the param1Start it got (else -1). Returns 0. */
VELT_SCRIPT_API int32_t velt_script_run(const VeltScript* script, const VeltScriptLibrary* library,
                                        const char* code, int32_t index_flag, int32_t series_type,
                                        const Bar* bars, const ExtBar* ext, int32_t count,
                                        float* values, int32_t* results, int32_t* lookbacks,
                                        int32_t* starts, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif /* VELT_SCRIPT_H */
