#!/usr/bin/env python3
"""Runs the release build of ncreloc on generated NC programs and reports
time, throughput and peak memory beside the I/O floor of a plain copy.

Called by run_benchmarks.sh; see there for the settings."""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = {
    # name: (generator kind, encoding, share of SIZE_MB)
    "1-reloc": ("reloc", "ansi", 1.0),
    "2-plain": ("plain", "ansi", 1.0),
    "3-utf16le": ("reloc", "utf16le", 1.0),
    "3-utf8": ("reloc", "utf8", 1.0),
    "4-many": ("many", "ansi", 0.2),
}


def run(cmd, stdin_bytes=b"", cwd=None, env=None):
    """Wall time, peak RSS in bytes, exit status and stderr of one command."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, err = proc.communicate(stdin_bytes)
    wall = time.perf_counter() - start
    # The children's peak RSS so far; each measured command runs alone.
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    return wall, rss, proc.returncode, err


def peak_rss(cmd, stdin_bytes, cwd, env):
    """Runs through /usr/bin/time when present, for a per-run peak."""
    if shutil.which("time") or os.path.exists("/usr/bin/time"):
        full = ["/usr/bin/time", "-f", "%M"] + cmd
        start = time.perf_counter()
        proc = subprocess.run(full, cwd=cwd, env=env, input=stdin_bytes,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        lines = proc.stderr.decode("utf-8", "replace").strip().splitlines()
        rss = int(lines[-1]) * 1024 if lines and lines[-1].isdigit() else 0
        return wall, rss, proc.returncode, "\n".join(lines[:-1])
    wall, rss, code, err = run(cmd, stdin_bytes, cwd, env)
    return wall, rss, code, err.decode("utf-8", "replace")


def timed(cmd, cwd):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, shell=True)
    return time.perf_counter() - start


def count_lines(path):
    n = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 24)
            if not block:
                return n
            n += block.count(b"\n")


AWK_SHIFT = r"""{
  if (match($0, /X[-+.0-9]+/)) {
    v = substr($0, RSTART + 1, RLENGTH - 1) - 12.5
    $0 = substr($0, 1, RSTART) sprintf("%.3f", v) substr($0, RSTART + RLENGTH)
  }
  if (match($0, /Y[-+.0-9]+/)) {
    v = substr($0, RSTART + 1, RLENGTH - 1) + 3.25
    $0 = substr($0, 1, RSTART) sprintf("%.3f", v) substr($0, RSTART + RLENGTH)
  }
  print
}"""

PY_SHIFT = r"""
import re, sys
x = re.compile(r"X([-+.0-9]+)")
y = re.compile(r"Y([-+.0-9]+)")
with open(sys.argv[1], newline="") as f, open(sys.argv[2], "w", newline="") as out:
    for line in f:
        line = x.sub(lambda m: "X%.3f" % (float(m.group(1)) - 12.5), line, 1)
        line = y.sub(lambda m: "Y%.3f" % (float(m.group(1)) + 3.25), line, 1)
        out.write(line)
"""


def script_baselines(src, work, tool_time):
    """Straightforward scripts doing the same X/Y shift on every line."""
    results = []
    for name, cmd in (("mawk", ["mawk", AWK_SHIFT, src]),
                      ("python3", [sys.executable, "-c", PY_SHIFT, src, "/dev/stdout"])):
        if shutil.which(cmd[0]) is None and cmd[0] != sys.executable:
            continue
        out = os.path.join(work, "script.out")
        start = time.perf_counter()
        with open(out, "wb") as f:
            subprocess.run(cmd, stdout=f, check=True)
        wall = time.perf_counter() - start
        os.remove(out)
        results.append((name, wall, wall / tool_time))
    return results


def main():
    tool, work = sys.argv[1], sys.argv[2]
    size_mb = float(os.environ.get("SIZE_MB", "500"))
    reps = int(os.environ.get("REPS", "3"))
    wanted = os.environ.get("CASES", " ".join(CASES)).split()
    env = dict(os.environ, NCRELOC_DIALOGS="console")
    shutil.copy(tool, os.path.join(work, "ncreloc"))
    rows = []
    baselines = []
    for name in wanted:
        kind, encoding, share = CASES[name]
        src = os.path.join(work, f"{name}.src")
        subprocess.run([sys.executable, os.path.join(HERE, "make_program.py"), kind,
                        str(size_mb * share), src, encoding], check=True)
        size = os.path.getsize(src)
        lines = count_lines(src)  # in UTF-16 LE each LF is one 0A byte too
        target = os.path.join(work, "part.nc")
        tool_times, rss_peak = [], 0
        durable, plain = [], []
        for _ in range(reps):
            shutil.copyfile(src, target)
            subprocess.run(["sync"], check=True)
            wall, rss, code, err = peak_rss(["./ncreloc", "part.nc"], b"j\n", work, env)
            if code != 0 or "Anwendungsfehler" in err:
                sys.exit(f"{name}: exit {code}: {err}")
            tool_times.append(wall)
            rss_peak = max(rss_peak, rss)
            # The I/O floor of a save that reaches the disk: a copy, then its flush.
            durable.append(timed(f"cp '{src}' copy.nc && sync copy.nc", work))
            os.remove(os.path.join(work, "copy.nc"))
            plain.append(timed(f"cp '{src}' copy.nc", work))
            os.remove(os.path.join(work, "copy.nc"))
        if name != "2-plain" and os.path.getsize(target) < size * 0.9:
            sys.exit(f"{name}: output suspiciously small")
        if name == "2-plain" and open(target, "rb").read(1 << 16) != open(src, "rb").read(1 << 16):
            sys.exit(f"{name}: a program without subroutines was changed")
        t = statistics.median(tool_times)
        d = statistics.median(durable)
        p = statistics.median(plain)
        floor, floor_name = (p, "cp") if name == "2-plain" else (d, "cp+sync")
        rows.append((name, size / 1e6, lines, t, size / 1e6 / t, t * 1e9 / lines,
                     rss_peak / 1e6, rss_peak / size, floor_name, floor, t / floor))
        os.remove(target)
        if name == "1-reloc" and os.environ.get("BASELINES", "1") == "1":
            baselines.extend(script_baselines(src, work, t))
        os.remove(src)

    print()
    print(f"{'case':10} {'MB':>7} {'lines':>10} {'time s':>7} {'MB/s':>7} {'ns/line':>8} "
          f"{'RSS MB':>7} {'RSS/size':>8} {'floor':>8} {'floor s':>7} {'ratio':>6}")
    for r in rows:
        print(f"{r[0]:10} {r[1]:7.1f} {r[2]:10d} {r[3]:7.2f} {r[4]:7.1f} {r[5]:8.1f} "
              f"{r[6]:7.0f} {r[7]:8.2f} {r[8]:>8} {r[9]:7.2f} {r[10]:6.2f}")
    for name, wall, ratio in baselines:
        print(f"1-reloc by a straightforward {name} script: {wall:.1f} s, {ratio:.1f} times the tool's time")


if __name__ == "__main__":
    main()
