#!/usr/bin/env bash
# Makes the pictures of docs/ from the scripts in docs/examples: each page a
# script prints becomes docs/pictures/NAME.png (page 1) or NAME-N.png (page
# N > 1), drawn by build/quillet with the installed fonts, cropped to what
# is printed and framed by a grey line. A script's own comment lines give
# what it needs: "# db: shop" the sample database, "# ext: name=value" an
# external value, "# picture: whole page" no cropping, "# picture: scale N"
# another scale than 100 %.
#
#   tools/docs-pictures.sh            # all of them
#   tools/docs-pictures.sh box.qrs    # only these
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
quillet=$build/quillet
shop=$build/examples/shop.db
out=$root/docs/pictures
for f in "$quillet" "$shop"; do
  [ -e "$f" ] || { echo "$f is missing: build first (cmake --build build)" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 is needed to crop the pictures (tools/deps.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The date that \Date prints, so that the pictures do not change by the day.
export SOURCE_DATE_EPOCH=1772323200   # 1 March 2026
export QT_QPA_PLATFORM=offscreen

scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=("$root"/docs/examples/*.qrs)
for script in "${scripts[@]}"; do
  [ -e "$script" ] || script=$root/docs/examples/$script
  name=$(basename "$script" .qrs)
  args=()
  grep -qx '# db: shop' "$script" && args+=(--db "$shop")
  while IFS= read -r value; do args+=(--ext "$value"); done < <(sed -n 's/^# ext: //p' "$script")
  scale=$(sed -n 's/^# picture: scale \([0-9]*\)$/\1/p' "$script" | head -1)
  crop=1
  grep -qx '# picture: whole page' "$script" && crop=0
  rm -rf "$work/pages"
  # Messages are errors here (the test of the examples fails on them too);
  # only the note of each page written is expected.
  status=0
  "$quillet" "$script" "${args[@]}" --png "$work/pages" --scale "${scale:-100}" 2>"$work/stderr" >/dev/null || status=$?
  grep -v '^quillet: wrote ' "$work/stderr" >"$work/messages" || true
  if [ "$status" != 0 ] || [ -s "$work/messages" ]; then
    echo "$name:" >&2; cat "$work/messages" >&2; exit 1
  fi
  rm -f "$out/$name.png" "$out/$name"-[0-9]*.png
  for page in "$work"/pages/page-*.png; do
    n=$(basename "$page" .png); n=${n#page-}
    target=$out/$name.png
    [ "$n" = 1 ] || target=$out/$name-$n.png
    python3 - "$page" "$target" "$crop" <<'PY'
# Crops a PNG page to its printed part (plus a margin) and frames it, with
# nothing but the standard library: Qt writes 8-bit RGB(A) without interlace.
import struct, sys, zlib

src, dst, crop = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
data = open(src, "rb").read()
pos, idat, width = 8, b"", 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG kind"
        bpp = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * bpp
rows, prev = [], bytearray(stride)
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(b for i in range(0, stride, bpp) for b in line[i:i + 3]))
    prev = line
w3 = width * 3
left, top, right, bottom = 0, 0, width, height
if crop:
    white = b"\xff" * w3
    ink = [y for y in range(height) if rows[y] != white]
    if ink:
        top, bottom = max(ink[0] - 12, 0), min(ink[-1] + 13, height)
        cols = [x for x in range(width) if any(rows[y][3 * x:3 * x + 3] != b"\xff\xff\xff" for y in ink)]
        left, right = max(cols[0] - 12, 0), min(cols[-1] + 13, width)
grey = b"\xb0\xb0\xb0"
out = []
for y in range(top, bottom):
    r = bytearray(rows[y][3 * left:3 * right])
    if y in (top, bottom - 1):
        r = bytearray(grey * (right - left))
    r[0:3] = grey
    r[-3:] = grey
    out.append(b"\0" + bytes(r))
w, h = right - left, bottom - top
png = b"\x89PNG\r\n\x1a\n"
for kind, body in ((b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)),
                   (b"IDAT", zlib.compress(b"".join(out), 9)), (b"IEND", b"")):
    png += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
open(dst, "wb").write(png)
PY
    echo "$target"
  done
done
