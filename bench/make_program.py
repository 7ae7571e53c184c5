#!/usr/bin/env python3
"""Writes a synthetic NC program for the benchmarks.

Usage: make_program.py KIND SIZE OUTPUT [ENCODING]

KIND      reloc   - a short main program calling 4 subroutines whose bodies
                    hold nearly all lines (every body line is shifted);
            reloc-lower - the same with the bodies in lower case, as some
                    CAM systems write them: the text rules find no start
                    point, and the program is relocated as the machine reads it;
            plain   - milling blocks only, no subroutine definition;
            many    - 10,000 small subroutines and 100,000 calls;
            million - SIZE subroutines of four lines each and one call of
                      each (a million make about 120 MB).
SIZE      megabytes; for million the number of subroutines and calls.
ENCODING  ansi (no mark, the default), utf8 (with mark) or utf16le (with mark).
"""
import random
import sys


def milling_lines(rng, count=4096):
    """A pool of typical milling blocks without their block numbers."""
    pool = []
    for _ in range(count):
        x = rng.uniform(-500, 500)
        y = rng.uniform(-500, 500)
        kind = rng.random()
        if kind < 0.80:
            pool.append(f"G1 X{x:.3f} Y{y:.2f} F1200")
        elif kind < 0.95:
            pool.append(f"G1 X{x:.3f} Y{y:.3f}")
        else:
            pool.append(f"G0 Z{rng.uniform(1, 50):.1f}")
    return pool


class Writer:
    def __init__(self, out):
        self.out = out
        self.parts = []
        self.size = 0
        self.n = 0

    def line(self, text):
        self.parts.append(text)
        self.size += len(text) + 2
        if len(self.parts) >= 65536:
            self.flush()

    def block(self, text):
        """A milling block with the next block number."""
        self.n = self.n + 1 if self.n < 999999 else 1
        self.line(f"N{self.n} {text}")

    def flush(self):
        if self.parts:
            self.out.write("\r\n".join(self.parts) + "\r\n")
            self.parts = []


def main():
    kind, size, output = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    encoding = sys.argv[4] if len(sys.argv) > 4 else "ansi"
    target = int(size * 1e6)
    rng = random.Random(7)
    pool = milling_lines(rng)
    codec = {"ansi": "cp1252", "utf8": "utf-8-sig", "utf16le": "utf-16"}[encoding]
    # utf-16 in Python writes a mark in the machine's order (little-endian here).
    with open(output, "w", encoding=codec, newline="") as f:
        w = Writer(f)
        w.line("%")
        w.line("O1000 (BENCHMARK)")
        if kind == "plain":
            while w.size < target:
                w.block(pool[w.n % len(pool)])
        elif kind in ("reloc", "reloc-lower"):
            lower = kind == "reloc-lower"
            subs = 4
            for k in range(subs):
                w.line(f"G0 X{10 + 100 * k} Y{20 + 50 * k}")
                w.line("G0 Z2")
                w.line(f"SUBCALL POCKET{k}")
            w.line("M30")
            per_sub = (target - w.size) // subs
            for k in range(subs):
                end = w.size + per_sub
                w.line(f"SUBBEGIN POCKET{k}")
                start = f"G0 X{12.5 + k} Y{-3.25 - k}"
                w.line(start.lower() if lower else start)
                w.line("G0 Z1")
                i = 0
                while w.size < end:
                    w.block(pool[i % len(pool)].lower() if lower else pool[i % len(pool)])
                    i += 1
                w.line("G0 Z50")
                w.line("SUBEND")
        elif kind == "many":
            subs, calls = 10000, 100000
            for c in range(calls):
                w.line(f"G0 X{(c * 7) % 400}.5 Y{(c * 13) % 300}.25")
                w.line("G0 Z2")
                w.line(f"SUBCALL HOLE{c % subs}")
            w.line("M30")
            per_sub = max((target - w.size) // subs, 100)
            for k in range(subs):
                end = w.size + per_sub
                w.line(f"SUBBEGIN HOLE{k}")
                w.line(f"G0 X{k % 97}.125 Y{k % 89}.5")
                i = k
                while w.size < end:
                    w.block(pool[i % len(pool)])
                    i += 1
                w.line("SUBEND")
        elif kind == "million":
            # Each call in the main program and each definition as the tool
            # sees them in a program of many small features: the position
            # two lines above the call, a rapid move to the feature's own
            # start as the first body line, a short path, then its end.
            count = int(size)
            for c in range(count):
                w.line(f"G0 X{(c * 7) % 400}.5 Y{(c * 13) % 300}.25")
                w.line("G0 Z2")
                w.line(f"SUBCALL F{c}")
            w.line("M30")
            for k in range(count):
                w.line(f"SUBBEGIN F{k}")
                w.line(f"G0 X{k % 97}.125 Y{k % 89}.5")
                w.block(pool[k % len(pool)])
                w.line("SUBEND")
        else:
            sys.exit(f"unknown kind {kind}")
        w.flush()


if __name__ == "__main__":
    main()
