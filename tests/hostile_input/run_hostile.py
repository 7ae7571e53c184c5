#!/usr/bin/env python3
"""Hostile NC program files against the real ncreloc binary.

    tests/hostile_input/run_hostile.py BINARY [--scale N] [--huge] [--table FILE]

Generates each file in a temporary folder, runs the tool on it (console
dialogs, the question answered Yes) and checks that the run ends the way the
tool ends a run -- a saved file and exit 0, a message and exit 0 (3 where
the program was not relocated: a refusal of the tool-path check or a search
error), or the error box and exit 1 -- never a crash, a hang or an uncaught exception; that the
bytes it leaves alone come back unchanged; and, for the cases that scale, that
four times the input takes well under sixteen times the time (linear, not
quadratic; a note by default, a failure with --strict-time, since timing on a
shared machine is noisy).  Peak memory (the tool's VmHWM) is reported per case.

--scale multiplies the sizes (default 1: a few seconds per case with a
release build).  --huge adds a program of 1.9 GB (must be processed) and one
just over 2 GiB (must end with a message or the error box, not a crash); they
need about 6 GB of free disk and several GB of memory, and are meant to be
run by hand.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ERROR_BOX = re.compile(
    r"Anwendungsfehler: Exception (\w+) in Modul ncreloc bei [0-9A-F]{16}\.\n(.*)\n", re.S)

MAIN = ["G0 X0 Y0", "G0 Z5", "SUBCALL P1", "M30"]
MAIN_AFTER = ["G0 X10 Y20", "G0 Z5", "SUBCALL P1", "M30"]
SUB = ["SUBBEGIN P1", "G0 X10 Y20", "G1 Z-1", "SUBEND"]
SUB_AFTER = ["SUBBEGIN P1", "G0 X0 Y0", "G1 Z-1", "SUBEND"]


def encode(lines, encoding: str) -> bytes:
    """Lines (str; lone surrogates allowed) as a file in the given encoding."""
    text = "".join(line + "\r\n" for line in lines)
    if encoding == "ansi":
        return text.encode("latin-1")  # the payloads use byte values directly
    if encoding == "utf-8":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if encoding == "utf-16-le":
        return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")
    return b"\xfe\xff" + text.encode("utf-16-be", "surrogatepass")


def framed(payload, encoding):
    """The payload lines around a program with one call, and the exact file
    the tool must write: the payload stands where nothing changes it."""
    before = encode(payload + MAIN + SUB + payload, encoding)
    after = encode(payload + MAIN_AFTER + SUB_AFTER + payload, encoding)
    return before, after


class Case:
    def __init__(self, name, make, expect, scalable=False):
        self.name, self.make, self.expect, self.scalable = name, make, expect, scalable


def write_program(path, chunks):
    with open(path, "wb") as f:
        for c in chunks:
            f.write(c)


# -- the hostile files: make(folder, scale) -> (path, expected bytes or None)
def nul_bytes(d, s):
    payload = ["G1 X\0 Y1\0", "\0" * 1000, "(\0COMMENT\0)"]
    return framed(payload, "ansi")


def every_ansi_byte(d, s):
    every = "".join(chr(b) for b in range(256) if b not in (10, 13))
    return framed([every, every[::-1]], "ansi")


def lone_surrogates(encoding):
    def make(d, s):
        payload = ["G1 \ud800 X1", "\udc00\ud800", "A\udbff", "\udfffB", "\ud83d\ude00 ok", "\ufeff\ufffe"]
        return framed(payload, encoding)
    return make


def utf8_every_char(d, s):
    payload = ["".join(chr(c) for c in range(0x20, 0x3000) if not 0xD800 <= c <= 0xDFFF),
               "\U0001F600\U0010FFFF"]
    return framed(payload, "utf-8")


def bad_utf8(kind):
    seqs = {"surrogate": b"\xed\xa0\x80", "overlong": b"\xc0\x80", "truncated": b"\xe2\x82",
            "beyond U+10FFFF": b"\xf4\x90\x80\x80", "stray continuation": b"\x80"}
    def make(d, s):
        body, _ = framed(["G1 X1"], "utf-8")
        return body[:-2] + seqs[kind] + b"\r\n", None
    return make


def utf16_one_byte(d, s):
    return b"\xff\xfeA", None


def long_line(d, s):
    n = 4_000_000 * s
    # Untouched in the main program, and a body line whose X word has millions
    # of characters after it.
    payload = ["(" + "LONG COMMENT " * (n // 13) + ")"]
    body = ["SUBBEGIN P1", "G0 X10 Y20", "G1 X1 Y1 F100 " + "Z0.5 " * (n // 5), "SUBEND"]
    data = encode(payload + MAIN + body, "ansi")
    return data, None


def million_subbegin(d, s):
    n = 250_000 * s
    lines = []
    for k in range(min(n, 1000)):
        lines += ["G0 X%d Y%d" % (k, k), "G0 Z5", "SUBCALL P%d" % k]
    lines.append("M30")
    for k in range(n):
        lines += ["SUBBEGIN P%d" % k, "G0 X%d.5 Y%d.25" % (k, k), "G1 X1 Y1", "SUBEND"]
    return encode(lines, "ansi"), None


def deep_nesting(d, s):
    n = 1_000_000 * s
    lines = ["SUBBEGIN P%d" % k for k in range(n)] + ["G0 X1 Y2"] + ["G1 X3 Y4"] * 10
    return encode(lines, "ansi"), None


def nesting_without_rapid(d, s):
    n = 1_000_000 * s
    return encode(["SUBBEGIN P%d" % k for k in range(n)], "ansi"), None


def long_numbers(d, s):
    digits = "9" * 4000
    lines = ["G0 X" + digits + " Y-" + digits, "G0 Z5", "SUBCALL P1", "M30",
             "SUBBEGIN P1", "G0 X" + digits + "." + digits + " Y0." + "0" * 3000 + "1"]
    lines += ["G1 X" + digits[:k % 400 + 1] + " Y." + digits for k in range(500 * s)]
    lines.append("SUBEND")
    return encode(lines, "ansi"), None


def many_messages(d, s):
    n = 50_000 * s
    lines = ["SUBBEGIN P1", "G0 X1 Y1"] + ["G1 X Y--5 EXIT"] * n + ["SUBEND"]
    return encode(lines, "ansi"), None


def huge(size_bytes):
    def make(d, s):
        path = d / "part.nc"
        line = b"G1 X12.345 Y-6.789 F600 (CONTOUR)\r\n"
        head = b"".join(x.encode() + b"\r\n" for x in MAIN + ["SUBBEGIN P1", "G0 X10 Y20"])
        block = line * (8 * 1024 * 1024 // len(line))
        with open(path, "wb") as f:
            f.write(head)
            written = len(head)
            while written + len(block) <= size_bytes:
                f.write(block)
                written += len(block)
            rest = (size_bytes - written) // len(line)
            f.write(line * rest)
        return path, None
    return make


def fifo(d, s):
    path = d / "part.nc"
    os.mkfifo(path)  # opening it for reading would wait for a writer forever
    return path, None


def link_to_dev_zero(d, s):
    path = d / "part.nc"
    os.symlink("/dev/zero", path)  # endless bytes
    return path, None


def ok_saved(r):
    return r["rc"] == 0 and r["changed"] and not r["box"]


def ok_box(kind):
    return lambda r: r["rc"] == 1 and r["box"] == kind and not r["changed"]


def ok_message(text):
    return lambda r: r["rc"] in (0, 3) and text in r["err"] and not r["changed"]


def ok_ending(r):
    # Any of the tool's endings: saved, a message with nothing written, or the box.
    if r["rc"] == 0 and not r["box"]:
        return True
    if r["rc"] == 3 and not r["box"]:
        return not r["changed"]
    return r["rc"] == 1 and r["box"] is not None and not r["changed"]


CASES = [
    Case("NUL bytes (ANSI)", nul_bytes, ok_saved),
    Case("every byte value of the ANSI code page", every_ansi_byte, ok_saved),
    Case("unpaired surrogates, UTF-16 LE", lone_surrogates("utf-16-le"), ok_saved),
    Case("unpaired surrogates, UTF-16 BE", lone_surrogates("utf-16-be"), ok_saved),
    Case("every BMP character and two astral ones, UTF-8", utf8_every_char, ok_saved),
    Case("UTF-8: encoded surrogate", bad_utf8("surrogate"), ok_box("EEncodingError")),
    Case("UTF-8: overlong NUL", bad_utf8("overlong"), ok_box("EEncodingError")),
    Case("UTF-8: truncated sequence", bad_utf8("truncated"), ok_box("EEncodingError")),
    Case("UTF-8: beyond U+10FFFF", bad_utf8("beyond U+10FFFF"), ok_box("EEncodingError")),
    Case("UTF-8: stray continuation byte", bad_utf8("stray continuation"), ok_box("EEncodingError")),
    Case("UTF-16 mark and one byte", utf16_one_byte, ok_box("EEncodingError")),
    Case("a FIFO in place of the program", fifo, ok_message("does not exists")),
    Case("a link to /dev/zero in place of the program", link_to_dev_zero, ok_message("does not exists")),
    Case("lines of millions of characters", long_line, ok_saved, scalable=True),
    Case("a quarter million SUBBEGIN lines with 1000 calls", million_subbegin, ok_ending, scalable=True),
    Case("a million nested SUBBEGIN lines, no SUBEND", deep_nesting, ok_ending, scalable=True),
    Case("a million nested SUBBEGIN lines, no rapid move", nesting_without_rapid, ok_ending, scalable=True),
    # The relocation reads 255 characters after a letter, so the rest of such
    # a number stays behind the new one: the tool-path check refuses it.
    Case("numbers of thousands of digits", long_numbers,
         ok_message("Tool path cannot be checked at line 6"), scalable=True),
    Case("50000 numbers that do not convert", many_messages, ok_saved, scalable=True),
]
HUGE = [
    Case("a 1.9 GB program", huge(1_900_000_000), ok_saved),
    Case("a program just over 2 GiB", huge(2 * 1024 ** 3 + 4096), ok_ending),
]


def run_tool(tool, path, timeout):
    env = dict(os.environ, NCRELOC_DIALOGS="console", LC_ALL="C.UTF-8")
    errf = tempfile.TemporaryFile()
    t0 = time.monotonic()
    p = subprocess.Popen([str(tool), str(path)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=errf, env=env)
    p.stdin.write(b"j\n")
    p.stdin.close()
    deadline = t0 + timeout
    hwm_kb = 0
    while True:
        # Peak memory of the tool itself (the rusage of a child forked from
        # this big Python process would report this process's peak).
        try:
            with open(f"/proc/{p.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        hwm_kb = max(hwm_kb, int(line.split()[1]))
        except (OSError, ValueError):
            pass
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            p.kill()
            pid, status, usage = os.wait4(p.pid, 0)
            break
        time.sleep(0.01)
    elapsed = time.monotonic() - t0
    out = p.stdout.read()
    errf.seek(0)
    err_bytes = errf.read()
    rc = os.waitstatus_to_exitcode(status)
    # Keep only the start and the end of a long stderr (messages can hold whole lines).
    err = err_bytes[:4000].decode("utf-8", "replace")
    if len(err_bytes) > 8000:
        err += "\n...\n" + err_bytes[-4000:].decode("utf-8", "replace")
    else:
        err = err_bytes.decode("utf-8", "replace")
    box = ERROR_BOX.search(err)
    return {"rc": rc, "out": out, "err": err, "box": box.group(1) if box else None,
            "msg": box.group(2) if box else None, "time": elapsed,
            "rss_mb": hwm_kb / 1024, "stderr_bytes": len(err_bytes),
            "messages": err_bytes.count(b"\nncreloc: ") + err_bytes.startswith(b"ncreloc: "),
            "timed_out": elapsed >= timeout}


def run_case(tool, work, case, scale, timeout):
    d = pathlib.Path(tempfile.mkdtemp(dir=work))
    made = case.make(d, scale)
    if isinstance(made[0], pathlib.Path):
        path, expected = made
        before = None
        size = path.stat().st_size
    else:
        data, expected = made
        path = d / "part.nc"
        path.write_bytes(data)
        before = data
        size = len(data)
    mtime = path.stat().st_mtime_ns
    r = run_tool(tool, path, timeout)
    after_size = path.stat().st_size
    if before is not None:
        after = path.read_bytes()
        r["changed"] = after != before
        r["exact"] = expected is None or after == expected
    else:
        r["changed"] = path.stat().st_mtime_ns != mtime or after_size != size
        r["exact"] = True
    r["size"] = size
    r["temps"] = [e for e in os.listdir(d) if ".ncreloc-" in e]
    shutil.rmtree(d)
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--scale", type=int, default=1)
    ap.add_argument("--huge", action="store_true")
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("--strict-time", action="store_true",
                    help="fail a case whose time grows much faster than its size (default: note it)")
    ap.add_argument("--table")
    ap.add_argument("--only", help="run only the cases whose name contains this text")
    args = ap.parse_args()
    tool = pathlib.Path(args.binary).resolve()
    work = pathlib.Path(tempfile.mkdtemp(prefix="ncreloc-hostile-"))
    rows, failed = [], 0
    try:
        for case in CASES + (HUGE if args.huge else []):
            if args.only and args.only not in case.name:
                continue
            r = run_case(tool, work, case, args.scale, args.timeout)
            problems = []
            if r["timed_out"]:
                problems.append("HANG (timeout)")
            elif r["rc"] < 0 or r["rc"] not in (0, 1, 3):
                problems.append(f"CRASH (exit {r['rc']})")
            if r["out"]:
                problems.append("stdout not empty")
            if not case.expect(r):
                problems.append("unexpected ending")
            if not r["exact"]:
                problems.append("untouched bytes changed")
            if r["temps"]:
                problems.append("temporary file left")
            growth = ""
            if case.scalable and not problems:
                r4 = run_case(tool, work, case, args.scale * 4, args.timeout)
                ratio = r4["time"] / max(r["time"], 0.05)
                size_ratio = r4["size"] / r["size"]
                growth = f"; x{size_ratio:.1f} size: {r4['time']:.2f} s (x{ratio:.1f} time)"
                if ratio > 2.5 * size_ratio and r4["time"] > 1.0:
                    # Timing on a shared machine is noisy: a note unless asked to fail.
                    if args.strict_time:
                        problems.append("superlinear time")
                    else:
                        growth += " SUPERLINEAR?"
                if r4["rc"] != r["rc"] or r4["box"] != r["box"] or r4["timed_out"]:
                    problems.append("ends differently at 4x size")
            ending = f"exit {r['rc']}" + (f", {r['box']}: {r['msg'][:90]}" if r["box"] else "")
            if r["rc"] == 0 and not r["box"]:
                shown = [l for l in r["err"].splitlines() if l.startswith("ncreloc: ")]
                ending += ", saved" if r["changed"] else ", nothing written"
                if shown:
                    ending += f", {r['messages']} message(s): \"{shown[0][9:60]}\""
            observed = f"{ending}; {r['size'] / 1e6:.1f} MB in {r['time']:.2f} s, peak RSS {r['rss_mb']:.0f} MB{growth}"
            verdict = "survived" if not problems else "BROKEN: " + ", ".join(problems)
            failed += bool(problems)
            rows.append((case.name, observed, verdict))
            print(f"[{verdict}] {case.name}: {observed}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    lines = ["| Hostile input | Observed | Verdict |", "|---|---|---|"]
    lines += ["| " + " | ".join(c.replace("|", "\\|") for c in row) + " |" for row in rows]
    table = "\n".join(lines)
    print("\n" + table)
    if args.table:
        pathlib.Path(args.table).write_text(table + "\n")
    print(f"\n{len(rows)} cases, {failed} broken")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
