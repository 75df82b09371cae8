#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# only those that are absent, so that a second run costs nothing.
set -euo pipefail

QUILLET_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev libqt6sql6-sqlite libqt6sql6-psql
  # The native connections under those drivers (read-only guard, interrupt).
  libsqlite3-dev libpq-dev
  # The PDF writer's compression and text shaping.
  zlib1g-dev libharfbuzz-dev
  # fuzz/run.sh: libFuzzer and the sanitizers.
  clang libclang-rt-14-dev
  # The Designer plugin: Designer's CMake package needs the OpenGL modules.
  qt6-tools-dev libqt6opengl6-dev
  # cpack -G DEB reads the libraries' dependencies with dpkg-shlibdeps.
  dpkg-dev
  # Liberation for Arial, Times New Roman and Courier New; DejaVu for the
  # Latin, Greek and Cyrillic letters and symbols they lack; Droid Sans
  # Fallback for CJK (1.8 MB, where the Noto CJK fonts take 56 MB).
  fonts-liberation2 fonts-dejavu-core fonts-droid-fallback fontconfig
  # A face of PostScript outlines, for the test of how PDF files hold them.
  fonts-urw-base35
  libgtest-dev
  poppler-utils sqlite3
  # tools/docs-pictures.sh crops the pictures of the documents with it.
  python3
  postgresql
)

missing=()
for p in "${QUILLET_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages and not root: run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
