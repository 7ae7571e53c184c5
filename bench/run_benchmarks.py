#!/usr/bin/env python3
"""Runs the release build of ncreloc on generated NC programs and reports
time, throughput and peak memory beside the I/O floor of a plain copy, the
straightforward scripts and the fuzz harness's rate, then every target of
the performance round with its measured value, all from this one run.

Called by run_benchmarks.sh; see there for the settings."""
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = {
    # name: (generator kind, encoding, share of SIZE_MB; None: MILLION_COUNT
    # subroutines and calls, whatever size they make)
    "1-reloc": ("reloc", "ansi", 1.0),
    # Case 1 with its bodies in lower case: the text rules find no start
    # point, and the program is relocated as the machine reads it.
    "1-lower": ("reloc-lower", "ansi", 1.0),
    "2-plain": ("plain", "ansi", 1.0),
    "3-utf16le": ("reloc", "utf16le", 1.0),
    "3-utf8": ("reloc", "utf8", 1.0),
    "4-many": ("many", "ansi", 0.2),
    "5-million": ("million", "ansi", None),
}

# The large programs, run once each when switched on: (setting, megabytes).
LARGE = (("BIG", 1900), ("HUGE", 3000), ("GIANT", 6000))

# Time against the I/O floor (cp+sync, or cp for the case that writes nothing).
FLOOR_LIMITS = {"1-reloc": 4.0, "3-utf8": 4.5, "3-utf16le": 4.5, "2-plain": 1.2}
LARGE_FLOOR_LIMIT = 3.0
# Peak resident memory / file size: cases 1 to 3 need not keep the whole
# text; cases 4 and 5 hold a name per subroutine and call.
RSS_LIMITS = {"1-reloc": 0.3, "1-lower": 0.3, "2-plain": 0.3, "3-utf16le": 0.3, "3-utf8": 0.3,
              "4-many": 1.3, "5-million": 1.3}
LARGE_RSS_LIMIT = 0.3
MANY_LIMIT = 1.0           # case 4's MB/s / case 1's, at least
MILLION_LIMIT = 1.5        # case 5's s per MB / case 1's, at most
LOWER_LIMIT = 2.0          # case 1 in lower case: time / case 1's, at most
SCRIPT_LIMITS = {"mawk": 15.0, "python3": 30.0}  # script time / tool time, at least
FUZZ_LIMIT = 5000.0        # road_fuzz inputs a second, at least


def peak_rss(cmd, stdin_bytes, cwd, env):
    """Wall time, peak RSS in bytes, exit status and stderr of one command;
    through /usr/bin/time for a per-run peak when it is there."""
    if os.path.exists("/usr/bin/time"):
        full = ["/usr/bin/time", "-f", "%M"] + cmd
        start = time.perf_counter()
        proc = subprocess.run(full, cwd=cwd, env=env, input=stdin_bytes,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        lines = proc.stderr.decode("utf-8", "replace").strip().splitlines()
        rss = int(lines[-1]) * 1024 if lines and lines[-1].isdigit() else 0
        # time's own notes on how the command ended are no part of its stderr.
        code, err = proc.returncode, []
        for line in lines[:-1]:
            signal = re.match(r"Command terminated by signal (\d+)", line)
            if signal:
                code = -int(signal.group(1))
            elif not line.startswith("Command exited with non-zero status"):
                err.append(line)
        return wall, rss, code, "\n".join(err)
    start = time.perf_counter()
    proc = subprocess.run(cmd, cwd=cwd, env=env, input=stdin_bytes,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    # Without /usr/bin/time: the largest peak of any child so far.
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    return wall, rss, proc.returncode, proc.stderr.decode("utf-8", "replace")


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


def make_program(kind, size, path, encoding):
    subprocess.run([sys.executable, os.path.join(HERE, "make_program.py"), kind,
                    str(size), path, encoding], check=True)


def last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else "no message"


def measure(name, src, reps, work, env, large=False):
    """Runs the tool REPS times on a fresh copy of src, each run followed by
    its I/O floor; the medians go into one row.  For a large program a clean
    refusal (exit 1 with an error box, the file left as it was) or a failure
    ends up in the row instead of ending the benchmark."""
    size = os.path.getsize(src)
    row = {"name": name, "size": size, "lines": count_lines(src),  # UTF-16 LE: one 0A byte a line too
           "outcome": "ok", "floor_name": "cp" if name == "2-plain" else "cp+sync"}
    target = os.path.join(work, "part.nc")
    tool_times, floors, rss_peak = [], [], 0
    for _ in range(reps):
        shutil.copyfile(src, target)
        subprocess.run(["sync"], check=True)
        before = os.stat(target)
        wall, rss, code, err = peak_rss(["./ncreloc", "part.nc"], b"j\n", work, env)
        if code != 0 or "Anwendungsfehler" in err:
            after = os.stat(target)
            untouched = (after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns)
            refused = code == 1 and "Anwendungsfehler" in err and untouched
            what = ("refused" if refused else
                    f"failed (signal {-code})" if code < 0 else f"failed (exit {code})")
            if not large:
                sys.exit(f"{name}: {what}: {err}")
            row["outcome"] = f"{what}: {last_line(err)}"
            os.remove(target)
            return row
        tool_times.append(wall)
        rss_peak = max(rss_peak, rss)
        if row["floor_name"] == "cp":
            floors.append(timed(f"cp '{src}' copy.nc", work))
        else:
            # The I/O floor of a save that reaches the disk: a copy, then its flush.
            floors.append(timed(f"cp '{src}' copy.nc && sync copy.nc", work))
        os.remove(os.path.join(work, "copy.nc"))
    if name != "2-plain" and os.path.getsize(target) < size * 0.9:
        sys.exit(f"{name}: output suspiciously small")
    if name == "2-plain":
        with open(target, "rb") as a, open(src, "rb") as b:
            if a.read(1 << 16) != b.read(1 << 16):
                sys.exit(f"{name}: a program without subroutines was changed")
    os.remove(target)
    t = statistics.median(tool_times)
    row.update(time=t, rss=rss_peak, floor=statistics.median(floors))
    row["ratio"] = t / row["floor"]
    return row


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
    """Straightforward scripts doing the same X/Y shift on every line:
    {name: (seconds, script time / tool time) or None when not installed}."""
    results = {}
    for name, cmd in (("mawk", ["mawk", AWK_SHIFT, src]),
                      ("python3", [sys.executable, "-c", PY_SHIFT, src, "/dev/stdout"])):
        if name == "mawk" and shutil.which("mawk") is None:
            results[name] = None
            continue
        out = os.path.join(work, "script.out")
        start = time.perf_counter()
        with open(out, "wb") as f:
            subprocess.run(cmd, stdout=f, check=True)
        wall = time.perf_counter() - start
        os.remove(out)
        results[name] = (wall, wall / tool_time)
    return results


def fuzz_rate(seconds):
    """road_fuzz's inputs a second by bench/fuzz_rate.sh, or None and why not."""
    proc = subprocess.run(["bash", os.path.join(HERE, "fuzz_rate.sh"), str(seconds),
                           os.environ.get("FUZZ_BUILD_DIR", os.path.join(HERE, "..", "build", "fuzz"))],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.decode("utf-8", "replace")
    last = last_line(out)
    print(out.rstrip() if proc.returncode != 0 else last)
    m = re.search(r"([0-9.]+) inputs a second", last)
    return (float(m.group(1)) if m else None), last, proc.returncode


def mark(ok):
    return "pass" if ok else "FAIL"


def main():
    tool, work = sys.argv[1], sys.argv[2]
    size_mb = float(os.environ.get("SIZE_MB", "500"))
    reps = int(os.environ.get("REPS", "3"))
    million = int(os.environ.get("MILLION_COUNT", "1000000"))
    wanted = os.environ.get("CASES", " ".join(CASES)).split()
    for name in wanted:
        if name not in CASES:
            sys.exit(f"unknown case {name}; the cases are {' '.join(CASES)}")
    env = dict(os.environ, NCRELOC_DIALOGS="console")
    shutil.copy(tool, os.path.join(work, "ncreloc"))
    if os.environ.get("VERIFY", "1") == "0":
        # The settings file beside the tool switches the tool-path check off.
        with open(os.path.join(work, "ncreloc.ini"), "w") as f:
            f.write("[common]\nverify=0\n")
    failed = False

    rows = {}
    baselines = {}
    for name in wanted:
        kind, encoding, share = CASES[name]
        src = os.path.join(work, f"{name}.src")
        make_program(kind, million if share is None else size_mb * share, src, encoding)
        rows[name] = measure(name, src, reps, work, env)
        rows[name]["limit"] = FLOOR_LIMITS.get(name)
        if name == "1-reloc" and os.environ.get("BASELINES", "1") == "1":
            baselines = script_baselines(src, work, rows[name]["time"])
        os.remove(src)

    large = {}
    for setting, megabytes in LARGE:
        if os.environ.get(setting, "0") != "1":
            continue
        name = f"1-reloc {megabytes} MB"
        src = os.path.join(work, "large.src")
        make_program("reloc", megabytes, src, "ansi")
        large[setting] = measure(name, src, 1, work, env, large=True)
        large[setting]["limit"] = LARGE_FLOOR_LIMIT
        failed |= large[setting]["outcome"].startswith("failed")
        os.remove(src)

    fuzz = None
    if os.environ.get("FUZZ_RATE", "1") == "1":
        fuzz = fuzz_rate(int(os.environ.get("FUZZ_SECONDS", "20")))
        failed |= fuzz[2] != 0

    print()
    print(f"{'case':17} {'MB':>7} {'lines':>10} {'time s':>7} {'MB/s':>7} {'ns/line':>8} "
          f"{'RSS MB':>7} {'RSS/size':>10} {'floor':>8} {'floor s':>7} {'ratio':>6} {'limit':>6}")
    for r in list(rows.values()) + list(large.values()):
        head = f"{r['name']:17} {r['size'] / 1e6:7.1f} {r['lines']:10d}"
        if r["outcome"] != "ok":
            print(f"{head} {r['outcome']}")
            continue
        limit = r["limit"]
        limit_text = f"{limit:6.1f} {mark(r['ratio'] <= limit)}" if limit else f"{'-':>6}"
        print(f"{head} {r['time']:7.2f} {r['size'] / 1e6 / r['time']:7.1f} "
              f"{r['time'] * 1e9 / r['lines']:8.1f} {r['rss'] / 1e6:7.0f} "
              f"{r['rss'] / r['size']:5.2f} {mark(r['rss'] <= RSS_LIMITS.get(r['name'], LARGE_RSS_LIMIT) * r['size'])} "
              f"{r['floor_name']:>8} {r['floor']:7.2f} {r['ratio']:6.2f} {limit_text}")
    for name, result in baselines.items():
        if result is None:
            print(f"1-reloc by a straightforward {name} script: skipped, {name} is not installed")
        else:
            print(f"1-reloc by a straightforward {name} script: {result[0]:.1f} s, "
                  f"{result[1]:.1f} times the tool's time")

    # The summary: every target, its measured value, its limit, pass or FAIL.
    summary = []

    def add(target, measured, limit, ok):
        summary.append((target, measured, limit, "-" if ok is None else mark(ok)))

    def done(name):
        return name in rows and rows[name]["outcome"] == "ok"

    for name, limit in FLOOR_LIMITS.items():
        what = f"{name} time / {'plain cp' if name == '2-plain' else 'durable copy'}"
        if done(name):
            add(what, f"{rows[name]['ratio']:.2f}", f"<= {limit}", rows[name]["ratio"] <= limit)
        else:
            add(what, "not run", f"<= {limit}", None)
    if done("1-reloc") and done("4-many"):
        speed = {n: rows[n]["size"] / rows[n]["time"] for n in ("1-reloc", "4-many")}
        v = speed["4-many"] / speed["1-reloc"]
        add("4-many MB/s / 1-reloc MB/s", f"{v:.2f}", f">= {MANY_LIMIT}", v >= MANY_LIMIT)
    else:
        add("4-many MB/s / 1-reloc MB/s", "not run", f">= {MANY_LIMIT}", None)
    if done("1-reloc") and done("1-lower"):
        v = rows["1-lower"]["time"] / rows["1-reloc"]["time"]
        add("1-lower time / 1-reloc time", f"{v:.2f}", f"<= {LOWER_LIMIT}", v <= LOWER_LIMIT)
    else:
        add("1-lower time / 1-reloc time", "not run", f"<= {LOWER_LIMIT}", None)
    if done("1-reloc") and done("5-million"):
        per_mb = {n: rows[n]["time"] / rows[n]["size"] for n in ("1-reloc", "5-million")}
        v = per_mb["5-million"] / per_mb["1-reloc"]
        add("5-million s/MB / 1-reloc s/MB", f"{v:.2f}", f"<= {MILLION_LIMIT}", v <= MILLION_LIMIT)
    else:
        add("5-million s/MB / 1-reloc s/MB", "not run", f"<= {MILLION_LIMIT}", None)
    for r in rows.values():
        v = r["rss"] / r["size"]
        limit = RSS_LIMITS.get(r["name"], LARGE_RSS_LIMIT)
        add(f"peak RSS / size, {r['name']}", f"{v:.2f}", f"<= {limit}", v <= limit)
    for name, limit in SCRIPT_LIMITS.items():
        what = f"{name} time / tool time"
        result = baselines.get(name)
        if result is None:
            why = "not installed" if name in baselines else "not run"
            add(what, why, f">= {limit:.0f}", None)
        else:
            add(what, f"{result[1]:.1f}", f">= {limit:.0f}", result[1] >= limit)
    for setting, megabytes in LARGE:
        # A large program the tool refuses or fails on misses both of its targets.
        r = large.get(setting)
        for what, limit, value in (
                (f"1-reloc {megabytes} MB time / durable copy", LARGE_FLOOR_LIMIT,
                 lambda r: r["ratio"]),
                (f"peak RSS / size, 1-reloc {megabytes} MB", LARGE_RSS_LIMIT,
                 lambda r: r["rss"] / r["size"])):
            if r is None:
                add(what, f"not run ({setting}=1)", f"<= {limit}", None)
            elif r["outcome"] != "ok":
                add(what, r["outcome"].split(":")[0], f"<= {limit}", False)
            else:
                add(what, f"{value(r):.2f}", f"<= {limit}", value(r) <= limit)
    if fuzz is None:
        add("road_fuzz inputs a second", "not run (FUZZ_RATE=1)", f">= {FUZZ_LIMIT:.0f}", None)
    elif fuzz[2] != 0:
        add("road_fuzz inputs a second", "stopped on a finding", f">= {FUZZ_LIMIT:.0f}", False)
    elif fuzz[0] is None:
        add("road_fuzz inputs a second", "skipped", f">= {FUZZ_LIMIT:.0f}", None)
    else:
        add("road_fuzz inputs a second", f"{fuzz[0]:.0f}", f">= {FUZZ_LIMIT:.0f}", fuzz[0] >= FUZZ_LIMIT)

    print()
    print(f"{'target':42} {'measured':>21} {'limit':>8} {'result':>6}")
    for target, measured, limit, result in summary:
        print(f"{target:42} {measured:>21} {limit:>8} {result:>6}")
    met = sum(1 for s in summary if s[3] == "pass")
    missed = sum(1 for s in summary if s[3] == "FAIL")
    print(f"{met} met, {missed} missed, {len(summary) - met - missed} not measured in this run")
    if size_mb < 100 or million < 1000000:
        print(f"(SIZE_MB={size_mb:g}, MILLION_COUNT={million}: at such sizes fixed costs weigh "
              "too much for the marks to say anything about the targets)")
    if failed:
        sys.exit("a large program or road_fuzz failed; see above")


if __name__ == "__main__":
    main()
