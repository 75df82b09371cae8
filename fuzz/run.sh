#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, the address and undefined behaviour
# sanitizers, into build-fuzz/ (or $QUILLET_FUZZ_BUILD), seeds their corpora
# from examples/ and the scripts in the tests, and runs each target in turn.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     each target for SECONDS (default 60)
#   QUILLET_FUZZ_RUNS=N fuzz/run.sh ...   each target for N executions instead
#   fuzz/run.sh leaks                     the leak check: every example through
#                                         the quillet command (PDF with PNG pages,
#                                         and PDF alone) and
#                                         every corpus input once, under LeakSanitizer
#
# While fuzzing, libFuzzer's own leak check after each input is off: the
# engine's state carried from one input to the next looks like growth to it,
# and the check it then makes stops every thread and costs 40 times the run.
# The leak mode checks instead, each input once.
#
# Corpora grow under build-fuzz/corpus/<target>/, findings land in
# build-fuzz/findings/<target>/, and each target's last lines (with the count
# of executions) in build-fuzz/logs/<target>.log. The status is 1 when a
# target found something.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_FUZZ_BUILD:-$here/build-fuzz}
mode=fuzz
if [ "${1:-}" = leaks ]; then mode=leaks; shift; fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_layout fuzz_calc fuzz_pagerange fuzz_sqlite fuzz_pdf)
built=("${targets[@]}")
[ $mode = fuzz ] || built+=(quillet sample_db)

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_BUILD_FUZZERS=ON -DQUILLET_BUILD_TESTS=OFF \
  -DQUILLET_BUILD_DESIGNER_PLUGIN=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j"${QUILLET_FUZZ_JOBS:-2}" --target "${built[@]}"

"$here/fuzz/seeds.py" "$here" "$build/corpus"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/fuzz/lsan.supp}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/logs"
status=0

if [ $mode = leaks ]; then
  export ASAN_OPTIONS=detect_leaks=1
  out=$build/leaks
  rm -rf "$out"
  mkdir -p "$out"
  n=0
  for s in "$here"/examples/*.qrs; do
    b=$(basename "$s" .qrs)
    # The invoice asks for three external values; the other examples ignore
    # them. LeakSanitizer's own tracer now and then fails to stop the threads
    # (it says so and checks nothing): such a run is made again.
    # With PNG pages the PDF is printed after the run; alone it is written
    # beside the layout, whose drawn pages give their memory back.
    for alone in "" 1; do
      log=$out/$b${alone:+-pdf}.log
      png=(--png "$out/$b")
      [ -z "$alone" ] || png=()
      for try in 1 2 3; do
        "$build/quillet" "$s" --db "$build/examples/shop.db" --ext company=Shop --ext from=2026-03-01 \
          --ext to=2026-03-31 --pdf "$out/$b.pdf" "${png[@]}" >/dev/null 2>"$log" || true
        grep -q "LeakSanitizer has encountered a fatal error" "$log" || break
      done
      n=$((n + 1))
      if grep -q "LeakSanitizer\|ERROR: AddressSanitizer\|runtime error" "$log"; then
        status=1
        echo "examples/$b.qrs: see $log"
      fi
    done
  done
  echo "$n runs of the examples"
  for t in "${targets[@]}"; do
    if ! "$build/fuzz/$t" -runs=0 -detect_leaks=1 -max_len=8192 -timeout=25 -rss_limit_mb=2048 \
         -artifact_prefix="$out/$t-" "$build/corpus/$t" >"$out/$t.log" 2>&1; then
      status=1
      echo "$t: see $out/$t.log"
    fi
    echo "$t: $(grep -oE "seed corpus: files: [0-9]+" "$out/$t.log" | grep -oE "[0-9]+$" || echo '?') inputs"
  done
  exit $status
fi

for t in "${targets[@]}"; do
  mkdir -p "$build/findings/$t"
  limit=(-max_total_time="$seconds")
  [ -z "${QUILLET_FUZZ_RUNS:-}" ] || limit=(-runs="$QUILLET_FUZZ_RUNS")
  echo "== $t"
  if ! "$build/fuzz/$t" "${limit[@]}" -detect_leaks=0 -max_len=8192 -timeout=25 -rss_limit_mb=2048 \
       -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
       "$build/corpus/$t" >"$build/logs/$t.log" 2>&1; then
    status=1
    echo "$t: a finding, see $build/logs/$t.log and $build/findings/$t/"
  fi
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units)" "$build/logs/$t.log" || tail -n 3 "$build/logs/$t.log"
done
exit $status
