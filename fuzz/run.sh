#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, the address and undefined behaviour
# sanitizers, into build-fuzz/ (or $QUILLET_FUZZ_BUILD), seeds their corpora
# from examples/ and the scripts in the tests, and runs each target in turn.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     each target for SECONDS (default 60)
#   QUILLET_FUZZ_RUNS=N fuzz/run.sh ...   each target for N executions instead
#
# Corpora grow under build-fuzz/corpus/<target>/, findings land in
# build-fuzz/findings/<target>/, and each target's last lines (with the count
# of executions) in build-fuzz/logs/<target>.log. The status is 1 when a
# target found something.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_FUZZ_BUILD:-$here/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_layout fuzz_calc fuzz_pagerange fuzz_sqlite)

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_BUILD_FUZZERS=ON -DQUILLET_BUILD_TESTS=OFF \
  -DQUILLET_BUILD_DESIGNER_PLUGIN=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j"${QUILLET_FUZZ_JOBS:-2}" --target "${targets[@]}"

"$here/fuzz/seeds.py" "$here" "$build/corpus"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/logs"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$build/findings/$t"
  limit=(-max_total_time="$seconds")
  [ -z "${QUILLET_FUZZ_RUNS:-}" ] || limit=(-runs="$QUILLET_FUZZ_RUNS")
  echo "== $t"
  if ! "$build/fuzz/$t" "${limit[@]}" -max_len=8192 -timeout=25 -rss_limit_mb=2048 \
       -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
       "$build/corpus/$t" >"$build/logs/$t.log" 2>&1; then
    status=1
    echo "$t: a finding, see $build/logs/$t.log and $build/findings/$t/"
  fi
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units)" "$build/logs/$t.log" || tail -n 3 "$build/logs/$t.log"
done
exit $status
