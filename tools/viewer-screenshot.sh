#!/usr/bin/env bash
# Takes docs/viewer.png: quillet-viewer showing the sample invoice, on a
# virtual X server (Xvfb), so that the picture is what the window draws on a
# real display. Installs Xvfb when it is missing (as root) and builds the
# viewer and the sample database when they are not built yet.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$here/build}
out=${1:-$here/docs/viewer.png}

if ! command -v xvfb-run >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "xvfb-run is missing: install the package xvfb" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth
fi
if [ ! -x "$build/quillet-viewer" ] || [ ! -f "$build/examples/shop.db" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target quillet_viewer sample_db
fi

mkdir -p "$(dirname "$out")"
# The window is 1000 x 800; the screen leaves room around it.
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/quillet-viewer" "$here/examples/invoice.qrs" --db "$build/examples/shop.db" \
    --ext company='ООО «Инструмент»' --ext from=2026-03-01 --ext to=2026-03-31 \
    --screenshot "$out"
echo "$out"
