#!/usr/bin/env python3
"""Seeds the fuzz corpora at run time (nothing of it is committed).

    fuzz/seed_corpus.py OUT_DIR [EXTRA_NC_DIR ...]

Creates OUT_DIR/road, OUT_DIR/settings and OUT_DIR/number from the bundled
examples, the NC and INI fixtures under tests/, any further folders given
(for instance the real-world programs), and a few hand-made cases: each NC
program also in UTF-8 with mark and in both UTF-16 byte orders, since the
harnesses start from whole files and mutate from there.
"""
import hashlib
import os
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAX_SEED = 16 * 1024  # libFuzzer cuts longer inputs to -max_len anyway


def put(folder: pathlib.Path, data: bytes) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    (folder / name).write_bytes(data)


def nc_files(dirs):
    for d in dirs:
        d = pathlib.Path(d)
        if not d.is_dir():
            continue
        for p in sorted(d.rglob("*")):
            if p.is_file() and p.suffix.lower() in (".nc", ".ngc", ".tap", ".gcode", ".txt", ".tax", ".cnc"):
                yield p


HAND_MADE = [
    b"",
    b"\xef\xbb\xbf",
    b"\xff\xfe",
    b"\xff\xfeA",
    b"\xff\xfeA\x00B",
    b"\xef\xbbX\r\n",
    b"G0 X0 Y0\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\nSUBBEGIN P1\r\nG1 X5 Y5\r\nG0 Z10\r\n"
    b"G0 X10 Y20\r\nG1 X15 Y20\r\nSUBEND\r\n",
    b"SUBCALL P1\r\nSUBBEGIN P1\r\nG0 X1 Y1\r\nSUBEND\r\n",
    b"G0 X1 Y2\nG0\nSUBCALL p1\nsubbegin p1\nG0 X. Y-.5\nG1 X1.2.3 Y12-3\nSubEnd\n",
    b"SUBBEGIN A\rG0 X1\rG0 Y2\rSUBEND\rSUBBEGIN B\rG0 X3 Y4\rSUBEND\r",
    b"G0 X1 Y1\r\n\r\nSUBCALL\r\nSUBBEGIN\r\nG0 X9 Y9\r\nSUBEND\r\n",
    b"G0 X1e5 Y1,5\r\nG0 Z1\r\nSUBCALL P1 ; comment\r\nSUBBEGIN P1\r\nG0.5 X2.0625 Y-2.0625\r\nSUBEND\r\n",
    b"SUBBEGIN P1\r\nG0 X99999999999999999999 Y0.00000000000000000001\r\nG1 X1 Y1\r\n",
    b"G0 X\x00 Y\x81\x8d\x8f\x90\x9d\xff\r\nG0\r\nSUBCALL P1\r\nSUBBEGIN P1\r\nG0 X1 Y1\r\n",
]

SETTINGS = [
    b"[common]\r\ntest=1\r\n",
    b"[Common]\ntest = -1\n",
    b"; comment\n[other]\ntest=1\n[common]\n  TEST  =  \"$1\"  \n",
    b"[common]\ntest=0x7FFFFFFF\ntest=2\n",
    b"[common]\ntest=2147483648\n",
    b"[common]\ntest=-2147483648\n",
    b"[common]\ntest=x10\n[common]\ntest=3\n",
    b"[common]\ntest=" + b"9" * 3000 + b"\n",
    b"\xef\xbb\xbf[common]\ntest=1\n",
    b"[common\ntest=1\n",
    b"test=1\n[common]\n",
    b" 1", b"-$10", b"+7", b"007", b"yes", b"1.0", b"1 ", b"$FFFFFFFF", b"0X1f", b"-", b"$",
]

NUMBER_LINES = [
    "G0 X10.5 Y-3", "G01X5", "G0.5", "G0 x10", "X-9999", "G0 X", "G0 X 10", "EXIT X10",
    "X12-3", "X1,5", "X1e5", "G1 X1.25Y3", "G0 X1 Y-2.0625", "G0 X10.000", "X1.23456",
    "N10 G1 X100. F200", "G0 X. Y1", "G1 X-1.5", "G0 Y+7", "G0 X10 X20", "G1 X1.2.3",
    "X--5", "X+-5", "X99.9996", "X" + "9" * 400, "X0." + "0" * 300 + "1",
    "Y123456789012345.678", "X-0.0004",
]
OFFSETS = [0.0, -0.0, 1.0, -10.5, 2.0625, -0.0625, 1e20, 1e-20, 0.1 + 0.2, 1e300, 99.9996]


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    out = pathlib.Path(sys.argv[1])
    road, settings, number = out / "road", out / "settings", out / "number"
    dirs = [ROOT / "examples", ROOT / "tests"] + sys.argv[2:]
    texts = list(HAND_MADE)
    for p in nc_files(dirs):
        texts.append(p.read_bytes()[:MAX_SEED])
    for data in texts:
        put(road, data)
        if data[:3] in (b"\xef\xbb\xbf",) or data[:2] in (b"\xff\xfe", b"\xfe\xff"):
            continue
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode("cp1252", errors="replace")
        put(road, b"\xef\xbb\xbf" + text.encode("utf-8", errors="surrogatepass"))
        put(road, b"\xff\xfe" + text.encode("utf-16-le", errors="surrogatepass"))
        put(road, b"\xfe\xff" + text.encode("utf-16-be", errors="surrogatepass"))
    for p in sorted((ROOT / "tests").rglob("*.ini")):
        put(settings, p.read_bytes()[:MAX_SEED])
    for data in SETTINGS:
        put(settings, data)
    lines = list(NUMBER_LINES)
    for data in texts[:40]:
        lines += data.decode("latin-1").splitlines()[:20]
    for i, line in enumerate(lines):
        off = OFFSETS[i % len(OFFSETS)]
        letter = bytes([i % 3])
        put(number, struct.pack("<d", off) + letter + line.encode("latin-1", errors="replace")[:600])
    for name in ("road", "settings", "number"):
        print(f"{name}: {len(os.listdir(out / name))} seeds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
