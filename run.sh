#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the sample shop's
# invoices (examples/invoice.qrs) on the embedded SQLite database, rendered
# to a PDF and to PNG pages under out/. Arguments after run.sh go to quillet
# instead, e.g. ./run.sh examples/hello.qrs --pdf hello.pdf
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/deps.sh"
# Only what the main job needs: the command and the sample database. The
# tests, examples and plugin are built by ./test.sh.
"$here/tools/build.sh" quillet sample_db
build=${QUILLET_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ $# -gt 0 ]; then
  exec "$build/quillet" "$@"
fi

out="$here/out"
rm -rf "$out"
mkdir -p "$out"
"$build/quillet" "$here/examples/invoice.qrs" --db "$build/examples/shop.db" \
  --ext company='ООО «Инструмент»' --ext from=2026-03-01 --ext to=2026-03-31 --precision 2 \
  --pdf "$out/invoice.pdf" --png "$out/invoice-png"
"$build/quillet" "$here/examples/table.qrs" --db "$build/examples/shop.db" \
  --pdf "$out/table.pdf" --png "$out/table-png"
"$build/quillet" "$here/examples/hello.qrs" --pdf "$out/hello.pdf" --png "$out/hello-png"

echo
echo "The sample database report (invoices for March 2026 from $build/examples/shop.db):"
echo "  PDF:       $out/invoice.pdf"
echo "  PNG pages: $out/invoice-png/"
echo "Also rendered: $out/table.pdf (a table over several pages) and $out/hello.pdf, with their PNG pages."
