#!/usr/bin/env bash
# Configures and builds into build/ (or $QUILLET_BUILD_DIR): the targets
# named as arguments (e.g. quillet sample_db), or everything without any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
