#!/bin/sh
# Source-based coverage (clang) of the library's fast-path files by the
# fast-path fuzz target's inputs: builds the target with coverage
# instrumentation in build/fuzz-coverage (no sanitizers), runs every input
# of the given corpus folders once (the seeds in the repository and those of
# every regime edge when none is given), and prints the coverage of each file
# of the fast paths and their literal references.
#   fuzz/coverage.sh [CORPUS_DIR...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz-coverage"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang \
  -DVELT_FUZZ=ON -DVELT_BUILD_TESTS=OFF -DVELT_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target fast_paths_fuzzer -j 2 >/dev/null
if [ $# -eq 0 ]; then
  rm -rf "$build/edge-seeds"
  LLVM_PROFILE_FILE=/dev/null VELT_FUZZ_WRITE_SEEDS="$build/edge-seeds" "$build/bin/fast_paths_fuzzer" \
    2>/dev/null
  set -- "$root/fuzz/corpus/fast_paths_fuzzer" "$build/edge-seeds"
fi
rm -f "$build"/fast_paths-*.profraw
LLVM_PROFILE_FILE="$build/fast_paths-%p.profraw" "$build/bin/fast_paths_fuzzer" -runs=0 "$@" >/dev/null 2>&1
llvm-profdata merge -sparse "$build"/fast_paths-*.profraw -o "$build/fast_paths.profdata"
cd "$root"
llvm-cov report "$build/bin/fast_paths_fuzzer" -instr-profile="$build/fast_paths.profdata" \
  series/moving_average.cpp series/window_average*.cpp series/*_kernel.h series/random*.cpp \
  lookahead/window_extremes*.cpp lookahead/window_extremes_kernel.h lookahead/match_distance*.cpp lookahead/match_distance_fast.h \
  lookahead/zone_counts*.cpp lookahead/zone_counts_fast.h lookahead/item_sort.cpp lookahead/window_marks.h \
  lookahead/forward_volume*.cpp lookahead/bisection.h lookahead/float_key.h
