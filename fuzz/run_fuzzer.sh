#!/bin/sh
# Runs one fuzz target for VELT_FUZZ_SECONDS seconds (60 when unset) over its
# seed corpus. New inputs go to a working corpus in the build folder, so the
# seeds in the repository stay as they are; a failing input is kept under
# artifacts/ and the run fails. With --edge-seeds the target first writes the
# seeds of every regime edge into WORK_DIR-edges (VELT_FUZZ_WRITE_SEEDS), which
# the run reads beside SEED_DIR.
#   run_fuzzer.sh FUZZER SEED_DIR WORK_DIR ARTIFACT_DIR [--edge-seeds]
set -eu
fuzzer=$1 seeds=$2 work=$3 artifacts=$4
mkdir -p "$work" "$artifacts"
edges=""
if [ "${5:-}" = "--edge-seeds" ]; then
  edges="$work-edges"
  rm -rf "$edges"
  VELT_FUZZ_WRITE_SEEDS="$edges" "$fuzzer"
fi
here=$(cd "$(dirname "$0")" && pwd)
UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:suppressions=$here/known_faults.supp"
export UBSAN_OPTIONS
exec "$fuzzer" -max_total_time="${VELT_FUZZ_SECONDS:-60}" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/$(basename "$fuzzer")-" "$work" "$seeds" $edges
