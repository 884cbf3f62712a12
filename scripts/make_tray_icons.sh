#!/usr/bin/env bash
# Renders the tray pictures from their SVG sources in assets/tray: a 64 px PNG for Linux and
# a .ico (16, 24, 32, 48, 64 px, PNG-compressed entries) for Windows. Needs rsvg-convert
# (Debian: librsvg2-bin) and python3. The results are committed; run again after editing an SVG.
set -euo pipefail
cd "$(dirname "$0")/../assets/tray"
sizes=(16 24 32 48 64)
for svg in *.svg; do
    name=${svg%.svg}
    rsvg-convert -w 64 -h 64 "$svg" -o "$name.png"
    parts=()
    for size in "${sizes[@]}"; do
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$name.$size.tmp.png"
        parts+=("$name.$size.tmp.png")
    done
    python3 - "$name.ico" "${parts[@]}" <<'PY'
import struct, sys
out, parts = sys.argv[1], sys.argv[2:]
images = [open(p, "rb").read() for p in parts]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries, data = b"", b""
for blob in images:
    width, height = struct.unpack(">II", blob[16:24])
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
    data += blob
open(out, "wb").write(header + entries + data)
PY
    rm -f "${parts[@]}"
done
