#!/usr/bin/env bash
# Writes the seed images of fuzz_fat_image: volumes of each kind made by mkfs.fat and mformat,
# files and a long name put in by mcopy, in the target's sparse form (the image size in KB, then
# its sectors that are not all zeros as pieces of offset, length and bytes).
# Usage: fuzz/fatimage/make_seeds.sh   (from the top of the tree; needs mtools and dosfstools)
set -euo pipefail
out=fuzz/fatimage/seeds/fuzz_fat_image
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
printf 'a note\r\n' >"$work/note.txt"
head -c 5000 /dev/zero | tr '\0' 'x' >"$work/big.txt"
fill() { # image, offset
  mcopy -i "$1@@$2" "$work/note.txt" ::/NOTE.TXT
  mcopy -i "$1@@$2" "$work/big.txt" "::/A long name.text"
  mmd -i "$1@@$2" ::/QV
  mcopy -i "$1@@$2" "$work/note.txt" ::/QV/OTHER.TXT
}
mbr() { # image, type, first sector, sectors
  python3 - "$@" <<'PY'
import struct, sys
path, kind, first, count = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3]), int(sys.argv[4])
with open(path, 'r+b') as f:
    f.seek(446)
    f.write(struct.pack('<B3sB3sII', 0x80, b'\0\0\0', kind, b'\0\0\0', first, count))
    f.seek(510)
    f.write(b'\x55\xaa')
PY
}
truncate -s 1440K "$work/floppy.img"
mformat -i "$work/floppy.img" -f 1440 -v FLOPPY ::
fill "$work/floppy.img" 0
truncate -s 17M "$work/fat16.img"
mkfs.fat -F 16 -n HARD --offset=2048 "$work/fat16.img" >/dev/null
mbr "$work/fat16.img" 06 2048 $((16 * 2048))
fill "$work/fat16.img" $((2048 * 512))
truncate -s 33M "$work/fat32.img"
mkfs.fat -F 32 -s 1 -n BIG "$work/fat32.img" >/dev/null
fill "$work/fat32.img" 0
for name in floppy fat16 fat32; do
  python3 - "$work/$name.img" "$out/$name" <<'PY'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
pieces = []
for at in range(0, len(data), 512):
    sector = data[at:at + 512]
    if sector.strip(b'\0'):
        if pieces and pieces[-1][0] + len(pieces[-1][1]) == at and len(pieces[-1][1]) < 65024:
            pieces[-1][1] += sector
        else:
            pieces.append([at, bytearray(sector)])
with open(dst, 'wb') as f:
    f.write(struct.pack('<I', len(data) // 1024))
    for at, piece in pieces:
        f.write(struct.pack('<IH', at, len(piece)) + piece)
PY
done
