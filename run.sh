#!/usr/bin/env bash
# Installs what is missing, builds, and runs the quillet command. Arguments
# after run.sh go to quillet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/deps.sh"
"$here/tools/build.sh"
build=${QUILLET_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ $# -gt 0 ]; then
  exec "$build/quillet" "$@"
fi
"$build/quillet" --help
