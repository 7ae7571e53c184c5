#!/usr/bin/env python3
"""Fault injection on the save of the real ncreloc binary.

    tests/fault_injection/run_faults.py BINARY [--large-mb N] [--kills N] [--table FILE]

Every case starts from a fresh copy of an NC program in a folder of its own,
runs the tool on it (console dialogs, the question answered Yes) under one
fault, and then checks the promise of the save:

  * the program is byte for byte what it was, or the complete new text;
    never empty, never a mix of the two;
  * no temporary file (".<name>.ncreloc-XXXXXX") is left behind, except by a
    run that was killed (then only one so named) or whose removal of it was
    itself made to fail;
  * the exit code and the error box are the tool's own: exit 1 with
    "Anwendungsfehler: Exception <kind> in Modul ncreloc bei <16 hex>." and
    the kind's message, or exit 0 with nothing but the question and the
    summary line on stderr.

Faults: file-size limit (EFBIG), a full tmpfs (ENOSPC), every write, fsync,
rename, open, close, chmod/chown, truncate and unlink of the save failing in
turn (strace inject), SIGKILL at every one of those calls and at random
moments during the save of a large file, a read-only target and folder (as
the user nobody, and with chattr +i), a symbolic link, two hard links, and a
read-only ".tax" in test mode.  The in-place rewrite (two hard links, or a
folder that takes no new file) cannot be atomic; its cases are reported in a
row of their own ("in place") and a mix there is reported, not hidden.

Needs root for the unprivileged and chattr cases (CI runs as root); cases
whose tool (strace, setpriv, chattr, mount) is missing or refused are
skipped and listed as such.  Prints a Markdown table; exit status 1 when any
case broke the promise.
"""
import argparse
import hashlib
import os
import pathlib
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

ERROR_BOX = re.compile(
    r"Anwendungsfehler: Exception (\w+) in Modul ncreloc bei [0-9A-F]{16}\.\n(.*)\n", re.S)
QUESTION = "Soll das Programm Optimiert Werden?"
ROOT = pathlib.Path(__file__).resolve().parents[2]


def sha(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def have(tool: str) -> bool:
    return shutil.which(tool) is not None


def make_program(target_bytes: int) -> bytes:
    """A main program that calls two subroutines, repeated up to the size."""
    head = [b"%", b"O4711 (FAULT INJECTION PLATE)", b"G21 G90 G17", b"T1 M6", b"S9000 M3"]
    calls, bodies = [], []
    for k in range(2):
        calls += [b"G0 X%d Y%d" % (40 * k, 10 * k), b"G0 Z5", b"SUBCALL P%d" % k]
    body_line = b"G1 X12.345 Y-6.789 F600 (CONTOUR %06d)"
    per_sub = max(4, (target_bytes - 400) // (2 * (len(body_line) + 2)))
    for k in range(2):
        bodies.append(b"SUBBEGIN P%d" % k)
        bodies.append(b"G0 X12.5 Y10")
        bodies += [body_line % i for i in range(per_sub)]
        bodies.append(b"SUBEND")
    lines = head + calls + [b"M30"] + bodies
    return b"\r\n".join(lines) + b"\r\n"


class Runner:
    def __init__(self, binary: pathlib.Path, work: pathlib.Path):
        self.work = work
        self.bin_dir = work / "bin"
        self.bin_dir.mkdir()
        self.tool = self.bin_dir / "ncreloc"
        shutil.copy2(binary, self.tool)
        os.chmod(self.bin_dir, 0o755)
        os.chmod(self.tool, 0o755)
        self.rows = []  # (group, fault, expected, observed, verdict)
        self.failed = 0
        self.case_no = 0

    # -- setting up and running ------------------------------------------
    def folder(self) -> pathlib.Path:
        self.case_no += 1
        d = self.work / ("case%03d" % self.case_no)
        d.mkdir()
        os.chmod(d, 0o755)
        return d

    def settings(self, test_mode: bool):
        ini = self.bin_dir / "ncreloc.ini"
        if test_mode:
            ini.write_bytes(b"[common]\r\ntest=1\r\n")
        elif ini.exists():
            ini.unlink()

    def for_another_user(self, env):
        """The environment for a run as nobody: a sanitizer's suppressions
        file named in *SAN_OPTIONS is replaced by a copy in the work folder,
        which every user may read.  The sanitizer reads that file itself as
        the run starts, and the original may lie in a folder (the checkout)
        that only its owner may enter."""
        env = dict(env)
        for name, value in list(env.items()):
            if not name.endswith("SAN_OPTIONS"):
                continue
            options = value.split(":")
            for k, option in enumerate(options):
                key, _, supp = option.partition("=")
                if key == "suppressions" and os.path.isfile(supp):
                    copy = self.work / ("suppressions-" + name.lower())
                    shutil.copyfile(supp, copy)
                    os.chmod(copy, 0o644)
                    options[k] = "suppressions=" + str(copy)
            env[name] = ":".join(options)
        return env

    def run(self, path, wrap=(), user=False, timeout=600, cwd=None):
        cmd = list(wrap) + [str(self.tool), str(path)]
        env = dict(os.environ, NCRELOC_DIALOGS="console", LC_ALL="C.UTF-8")
        if user:
            cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + cmd
            env = self.for_another_user(env)
            # Not the caller's folder either: nobody may not be able to enter it.
            cwd = cwd or self.work
        p = subprocess.run(cmd, input=b"j\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")

    # -- checking -----------------------------------------------------------
    @staticmethod
    def temps(folder: pathlib.Path, name: str):
        return [e for e in os.listdir(folder) if e.startswith("." + name + ".ncreloc-")]

    @staticmethod
    def strays(folder: pathlib.Path, keep):
        return [e for e in os.listdir(folder) if e not in keep]

    def record(self, group, fault, expected, observed, ok, skipped=False, limit=False):
        verdict = "skipped" if skipped else "LIMIT" if limit else ("survived" if ok else "BROKEN")
        if not ok and not skipped:
            self.failed += 1
        self.rows.append((group, fault, expected, observed, verdict))
        print(f"[{verdict:8}] {group}: {fault} -> {observed}", flush=True)

    def judge(self, group, fault, folder, name, orig, new, rc, out, err,
              expect_rc, expect_kind=None, allow_temp=False, expected="", box_may_be_lost=False):
        """Checks the file, the temporaries, the exit code and the message."""
        path = folder / name
        if not path.exists():
            state = "old" if orig is None else "MISSING"
        else:
            data = path.read_bytes()
            state = "old" if data == orig else "new" if data == new else (
                "EMPTY" if not data else "MIXED(%d bytes)" % len(data))
        missing_message = "does not exists" in err
        temps = self.temps(folder, name)
        problems = []
        observed_note = ""
        limits = []
        if state not in ("old", "new"):
            # Rewriting in place cannot be atomic: what it leaves is reported
            # as the known limit of that path, not hidden and not failed.
            (limits if group == "in place" else problems).append("content " + state)
        if temps and not allow_temp:
            problems.append("temporary file left: " + ",".join(temps))
        if len(temps) > 1:
            problems.append("more than one temporary file")
        if out:
            problems.append("stdout not empty")
        rc_ok = rc in expect_rc if isinstance(expect_rc, (tuple, list, set)) else rc == expect_rc
        if not rc_ok:
            problems.append(f"exit {rc}")
        box = ERROR_BOX.search(err)
        if rc == 1:
            if not box:
                if box_may_be_lost:
                    observed_note = "box lost (its own write failed)"
                else:
                    problems.append("no error box")
            elif expect_kind and box.group(1) not in (expect_kind if isinstance(expect_kind, tuple) else (expect_kind,)):
                problems.append("kind " + box.group(1))
            elif box.group(1) == "EWriteError" and box.group(2) != "Stream-Schreibfehler.":
                problems.append("message " + box.group(2))
            elif box.group(1) == "EFCreateError" and not re.fullmatch(
                    r'Datei "/.*" kann nicht erstellt werden\. .*\.', box.group(2), re.S):
                problems.append("message " + box.group(2))
        if rc == 0:
            if box:
                problems.append("error box on a normal end")
            if state != "new" and not missing_message:
                problems.append("exit 0 but not saved")
        if rc == 1 and state == "new" and box and box.group(1) not in ("EWriteError", "EFCreateError"):
            problems.append("saved, then " + box.group(1))
        observed = f"exit {rc}, file {state}"
        if box:
            observed += f", {box.group(1)}"
        if temps:
            observed += ", temp " + ("kept (killed run)" if allow_temp else "LEFT")
        if missing_message:
            observed += ", missing-file message"
        if observed_note:
            observed += ", " + observed_note
        if problems or limits:
            observed += " — " + "; ".join(problems + limits)
        self.record(group, fault, expected, observed, not problems, limit=bool(limits) and not problems)
        for t in temps:
            os.unlink(folder / t)
        return state

    # -- the cases ----------------------------------------------------------
    def reference(self, orig: bytes) -> bytes:
        d = self.folder()
        (d / "part.nc").write_bytes(orig)
        self.settings(False)
        rc, out, err = self.run(d / "part.nc")
        new = (d / "part.nc").read_bytes()
        if rc != 0 or new == orig or out:
            sys.exit(f"reference run failed: exit {rc}, changed {new != orig}\n{err}")
        return new

    def fresh(self, orig: bytes, name="part.nc"):
        self.settings(False)  # normal mode unless the case switches test mode on
        d = self.folder()
        (d / name).write_bytes(orig)
        return d

    def size_limit(self, orig, new):
        for limit in (0, 1, len(new) // 2, len(new) - 1):
            d = self.fresh(orig)
            rc, out, err = self.run(d / "part.nc", wrap=["bash", "-c", 'trap "" XFSZ; exec prlimit --fsize=%d "$@"' % limit, "prlimit"])
            self.judge("size limit", f"prlimit --fsize={limit} (EFBIG)", d, "part.nc", orig, new,
                       rc, out, err, 1, "EWriteError", expected="exit 1 EWriteError, old")
        # In place (two hard links): the old bytes are overwritten from the start.
        d = self.fresh(orig)
        os.link(d / "part.nc", d / "other.nc")
        limit = len(new) // 2
        rc, out, err = self.run(d / "part.nc", wrap=["bash", "-c", 'trap "" XFSZ; exec prlimit --fsize=%d "$@"' % limit, "prlimit"])
        self.judge("in place", f"two hard links, prlimit --fsize={limit}", d, "part.nc", orig, new,
                   rc, out, err, 1, "EWriteError", expected="exit 1, old or new")

    def full_disk(self, orig, new):
        mnt = self.work / "tmpfs"
        mnt.mkdir()
        size = max(64 * 1024, (len(orig) // 4096 + 2) * 4096 + 8192)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "ncreloc-faults", str(mnt)],
                           stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.record("full disk", "tmpfs too small (ENOSPC)", "exit 1 EWriteError, old",
                        "mount refused: " + r.stderr.decode().strip(), True, skipped=True)
            return
        try:
            for inplace in (False, True):
                for p in mnt.iterdir():
                    p.unlink()
                (mnt / "part.nc").write_bytes(orig)
                if inplace:
                    os.link(mnt / "part.nc", mnt / "other.nc")
                # Fill what is left, so that not one more block fits.
                fd = os.open(mnt / "filler", os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
                try:
                    while os.write(fd, b"\0" * 4096) > 0:
                        pass
                except OSError:
                    pass
                finally:
                    os.close(fd)
                rc, out, err = self.run(mnt / "part.nc")
                group = "in place" if inplace else "full disk"
                fault = ("two hard links, " if inplace else "") + f"tmpfs of {size // 1024} KiB filled up (ENOSPC)"
                self.judge(group, fault, mnt, "part.nc", orig, new, rc, out, err, (0, 1) if inplace else 1,
                           None if inplace else "EWriteError",
                           expected="exit 1 EWriteError, old" if not inplace else "old or new")
        finally:
            subprocess.run(["umount", str(mnt)])

    def traced_calls(self, orig, setup, test_mode=False):
        """Runs the tool once under strace and lists (syscall, n) of the calls
        that touch the case folder, n counting every call of that syscall."""
        d = self.fresh(orig)
        target_name = setup(d)
        self.settings(test_mode)
        log = d / "trace.log"
        names = "openat,open,creat,write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,close,rename,renameat,renameat2," \
                "fchmod,fchown,ftruncate,unlink,unlinkat,read,pread64,newfstatat,fstat,statx,readlink"
        rc, out, err = self.run(d / "part.nc", wrap=["strace", "-f", "-qq", "-y", "-o", str(log), "-e", "trace=" + names])
        # strace counts the calls for "when=" per thread (the save may write
        # from a thread of its own), so they are counted per thread here too;
        # the same number then also hits that call in the other threads.
        counts, points, seen = {}, [], set()
        for line in log.read_text(errors="replace").splitlines():
            m = re.match(r"(\d+)\s+(\w+)\((.*)", line)
            if not m or m.group(2) not in names.split(","):
                continue
            tid, sc = m.group(1), m.group(2)
            counts[(tid, sc)] = counts.get((tid, sc), 0) + 1
            n = counts[(tid, sc)]
            if str(d) in m.group(3) and (sc, n) not in seen:
                seen.add((sc, n))
                points.append((sc, n, m.group(3)[:80]))
        os.unlink(log)
        return points, target_name

    def injections(self, orig, new, group, setup, test_mode=False, kinds=("error", "kill"),
                   only=None, min_n=1):
        points, target_name = self.traced_calls(orig, setup, test_mode)
        points = [p for p in points if (only is None or p[0] in only) and p[1] >= min_n]
        errors = {"write": "ENOSPC", "pwrite64": "ENOSPC", "writev": "ENOSPC", "openat": "EACCES",
                  "rename": "EXDEV", "fchown": "EPERM", "fchmod": "EPERM"}
        for sc, n, args in points:
            for kind in kinds:
                codes = ["EIO"] + ([errors[sc]] if sc in errors and kind == "error" else [])
                for code in (codes if kind == "error" else ["KILL"]):
                    d = self.fresh(orig)
                    name = setup(d)
                    self.settings(test_mode)
                    fault_text = f"{sc}:error={code}:when={n}" if kind == "error" else f"{sc}:signal=KILL:when={n}"
                    rc, out, err = self.run(d / "part.nc",
                                            wrap=["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + sc, "-e", "inject=" + fault_text])
                    target = target_name or "part.nc"
                    before = None if test_mode else orig
                    killed = rc in (-9, 137)
                    allow_temp = killed or sc in ("unlink", "unlinkat")
                    expect = (0, 1) if kind == "error" else (-9, 137, 0, 1)
                    self.judge(group, f"{fault_text} ({args.split(',')[0]})", d, target, before, new, rc, out,
                               err, expect, allow_temp=allow_temp,
                               # The same call number may hit the error box's own write.
                               box_may_be_lost=kind == "error" and sc in ("write", "writev"),
                               expected="old or new; exit 0 new / exit 1 box" if kind == "error" else "old or new")
                    if test_mode:
                        data = (d / "part.nc").read_bytes()
                        if data != orig:
                            self.record(group, fault_text, "program untouched in test mode", "program CHANGED", False)

    def random_kills(self, orig_large, new_large, kills):
        orig_hash, new_hash = sha(orig_large), sha(new_large)
        d = self.fresh(orig_large)
        env = dict(os.environ, NCRELOC_DIALOGS="console")
        t0 = time.monotonic()
        p = subprocess.Popen([str(self.tool), str(d / "part.nc")], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        p.stdin.write(b"j\n")
        p.stdin.close()
        while not self.temps(d, "part.nc") and p.poll() is None:
            time.sleep(0.0005)
        t1 = time.monotonic()
        p.wait()
        full = time.monotonic() - t0
        save = time.monotonic() - t1
        shutil.rmtree(d)
        outcome = {"old": 0, "new": 0}
        bad = []
        rnd = random.Random(4711)
        for i in range(kills):
            d = self.fresh(orig_large)
            env = dict(os.environ, NCRELOC_DIALOGS="console")
            p = subprocess.Popen([str(self.tool), str(d / "part.nc")], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            p.stdin.write(b"j\n")
            p.stdin.close()
            # Wait until the save has begun (its temporary file appears), then
            # kill it somewhere within the time a save takes.
            deadline = time.monotonic() + 10 * full + 10
            while not self.temps(d, "part.nc") and p.poll() is None and time.monotonic() < deadline:
                time.sleep(0.0005)
            time.sleep(rnd.uniform(0.0, 1.1) * save)
            p.send_signal(signal.SIGKILL)
            p.wait()
            h = sha((d / "part.nc").read_bytes())
            temps = self.temps(d, "part.nc")
            state = "old" if h == orig_hash else "new" if h == new_hash else "MIXED"
            if state == "MIXED" or len(temps) > 1:
                bad.append(f"kill {i}: {state}, temps {temps}")
            else:
                outcome[state] += 1
            shutil.rmtree(d)
        mb = len(orig_large) / 1e6
        self.record("SIGKILL", f"{kills} kills at random moments of the save of a {mb:.0f} MB program"
                    f" (run {full:.2f} s, save {save:.2f} s)",
                    "old or new", f"old {outcome['old']}, new {outcome['new']}" + ("; " + "; ".join(bad) if bad else ""),
                    not bad)

    def random_kills_in_place(self, orig_large, new_large, kills):
        """The rewrite in place (two hard links) killed at random moments of
        the last half of a run: shows how often it leaves a mix."""
        orig_hash, new_hash = sha(orig_large), sha(new_large)
        d = self.fresh(orig_large)
        os.link(d / "part.nc", d / "other.nc")
        t0 = time.monotonic()
        self.run(d / "part.nc")
        full = time.monotonic() - t0
        shutil.rmtree(d)
        outcome = {"old": 0, "new": 0, "mixed": 0}
        rnd = random.Random(815)
        for i in range(kills):
            d = self.fresh(orig_large)
            os.link(d / "part.nc", d / "other.nc")
            env = dict(os.environ, NCRELOC_DIALOGS="console")
            p = subprocess.Popen([str(self.tool), str(d / "part.nc")], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            p.stdin.write(b"j\n")
            p.stdin.close()
            time.sleep(rnd.uniform(0.5, 1.0) * full)
            p.send_signal(signal.SIGKILL)
            p.wait()
            h = sha((d / "part.nc").read_bytes())
            outcome["old" if h == orig_hash else "new" if h == new_hash else "mixed"] += 1
            shutil.rmtree(d)
        mb = len(orig_large) / 1e6
        self.record("in place", f"two hard links, {kills} kills in the last half of a {mb:.0f} MB run",
                    "old or new", f"old {outcome['old']}, new {outcome['new']}, MIXED {outcome['mixed']}",
                    True, limit=outcome["mixed"] > 0)

    def permissions(self, orig, new):
        nobody = 65534
        try:
            import pwd
            nobody = pwd.getpwnam("nobody").pw_uid
        except KeyError:
            pass
        can_setpriv = have("setpriv") and os.geteuid() == 0
        def as_user(fault, prep, expect_rc, kind, expected, name="part.nc", new_expected=new):
            if not can_setpriv:
                self.record("read-only", fault, expected, "needs root and setpriv", True, skipped=True)
                return
            d = self.fresh(orig)
            prep(d)
            rc, out, err = self.run(d / name, user=True)
            self.judge("read-only", fault + " (as nobody)", d, name, orig, new_expected, rc, out, err,
                       expect_rc, kind, expected=expected)
            return d

        def ro_target(d):
            os.chown(d, nobody, -1)
            os.chown(d / "part.nc", nobody, -1)
            os.chmod(d / "part.nc", 0o444)
        as_user("read-only target, writable folder", ro_target, 1, "EFCreateError", "exit 1 EFCreateError, old")

        def other_owner(d):
            os.chown(d, nobody, -1)
            os.chmod(d / "part.nc", 0o644)  # root's file in nobody's folder
        as_user("target of another user, writable folder", other_owner, 1, "EFCreateError",
                "exit 1 EFCreateError, old")

        def ro_folder(d):
            os.chown(d / "part.nc", nobody, -1)
            os.chmod(d / "part.nc", 0o640)
        d = as_user("read-only folder, writable target", ro_folder, 0, None, "exit 0, new (in place)")
        if d is not None:
            st = os.stat(d / "part.nc")
            if st.st_uid != nobody or stat.S_IMODE(st.st_mode) != 0o640:
                self.record("read-only", "read-only folder: owner and mode kept", "kept", "changed", False)

        def ro_both(d):
            os.chown(d / "part.nc", nobody, -1)
            os.chmod(d / "part.nc", 0o444)
        as_user("read-only folder, read-only target", ro_both, 1, "EFCreateError", "exit 1 EFCreateError, old")

        def unreadable(d):
            os.chown(d, nobody, -1)
            os.chmod(d / "part.nc", 0o200)
            os.chown(d / "part.nc", nobody, -1)
        as_user("unreadable program", unreadable, 1, "EFOpenError", "exit 1 EFOpenError, old")

        # chattr: immutable file, immutable folder.
        if not have("chattr"):
            self.record("read-only", "chattr +i", "exit 1 EFCreateError, old", "no chattr", True, skipped=True)
            return
        d = self.fresh(orig)
        if subprocess.run(["chattr", "+i", str(d / "part.nc")], stderr=subprocess.DEVNULL).returncode != 0:
            self.record("read-only", "chattr +i", "exit 1 EFCreateError, old", "chattr refused here", True, skipped=True)
            return
        rc, out, err = self.run(d / "part.nc")
        subprocess.run(["chattr", "-i", str(d / "part.nc")])
        self.judge("read-only", "chattr +i on the program", d, "part.nc", orig, new, rc, out, err, 1,
                   "EFCreateError", expected="exit 1 EFCreateError, old")
        d = self.fresh(orig)
        subprocess.run(["chattr", "+i", str(d)])
        rc, out, err = self.run(d / "part.nc")
        subprocess.run(["chattr", "-i", str(d)])
        self.judge("read-only", "chattr +i on the folder", d, "part.nc", orig, new, rc, out, err, 0,
                   expected="exit 0, new (in place)")
        # Test mode: an existing read-only .tax, the program untouched.
        d = self.fresh(orig)
        (d / "part.tax").write_bytes(b"OLD TAX\r\n")
        subprocess.run(["chattr", "+i", str(d / "part.tax")])
        self.settings(True)
        rc, out, err = self.run(d / "part.nc")
        self.settings(False)
        subprocess.run(["chattr", "-i", str(d / "part.tax")])
        self.judge("test mode", "read-only .tax (chattr +i)", d, "part.tax", b"OLD TAX\r\n", new, rc, out, err,
                   1, "EFCreateError", expected="exit 1 EFCreateError, .tax old")
        if (d / "part.nc").read_bytes() != orig:
            self.record("test mode", "read-only .tax: program untouched", "untouched", "CHANGED", False)
        if can_setpriv:
            d = self.fresh(orig)
            os.chown(d, nobody, -1)
            (d / "part.tax").write_bytes(b"OLD TAX\r\n")
            os.chown(d / "part.tax", nobody, -1)
            os.chmod(d / "part.tax", 0o444)
            self.settings(True)
            rc, out, err = self.run(d / "part.nc", user=True)
            self.settings(False)
            self.judge("test mode", "read-only .tax (0444, as nobody)", d, "part.tax", b"OLD TAX\r\n", new,
                       rc, out, err, 1, "EFCreateError", expected="exit 1 EFCreateError, .tax old")

    def links(self, orig, new):
        # A symbolic link: the file it leads to gets the new text, the link stays.
        d = self.fresh(orig, "real.nc")
        sub = d / "sub"
        sub.mkdir()
        os.symlink("../real.nc", sub / "part.nc")
        rc, out, err = self.run(sub / "part.nc")
        self.judge("links", "target is a symbolic link", d, "real.nc", orig, new, rc, out, err, 0,
                   expected="exit 0, link kept, file new")
        if not os.path.islink(sub / "part.nc") or os.readlink(sub / "part.nc") != "../real.nc":
            self.record("links", "symbolic link kept as it was", "kept", "REPLACED", False)
        if self.temps(sub, "part.nc") or self.temps(sub, "real.nc"):
            self.record("links", "no temporary file beside the link", "none", "LEFT", False)
        # Two hard links: both names see the new text, one inode.
        d = self.fresh(orig)
        os.link(d / "part.nc", d / "other.nc")
        ino = os.stat(d / "part.nc").st_ino
        rc, out, err = self.run(d / "part.nc")
        self.judge("links", "target with two hard links", d, "part.nc", orig, new, rc, out, err, 0,
                   expected="exit 0, new under both names")
        st = os.stat(d / "part.nc")
        if st.st_ino != ino or st.st_nlink != 2 or (d / "other.nc").read_bytes() != new:
            self.record("links", "hard links kept", "one inode, two names, new", "BROKEN", False)
        # A dangling link: the missing-file message, nothing created.
        d = self.folder()
        os.symlink("missing.nc", d / "part.nc")
        rc, out, err = self.run(d / "part.nc")
        ok = rc == 0 and "does not exists" in err and not (d / "missing.nc").exists()
        self.record("links", "dangling symbolic link", "exit 0, missing-file message",
                    f"exit {rc}, {'message' if 'does not exists' in err else 'no message'}", ok)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--large-mb", type=int, default=64, help="size of the program for the random kills")
    ap.add_argument("--kills", type=int, default=20, help="number of random kills (0: none)")
    ap.add_argument("--table", help="also write the Markdown table to this file")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    if not binary.exists():
        sys.exit(f"no binary at {binary}")
    work = pathlib.Path(tempfile.mkdtemp(prefix="ncreloc-faults-"))
    os.chmod(work, 0o755)
    r = Runner(binary, work)
    try:
        orig = make_program(48 * 1024)
        new = r.reference(orig)
        r.size_limit(orig, new)
        r.full_disk(orig, new)
        if have("strace"):
            r.injections(orig, new, "atomic save", lambda d: None)
            def two_links(d):
                os.link(d / "part.nc", d / "other.nc")
            r.injections(orig, new, "in place", two_links)
            r.injections(orig, new, "test mode", lambda d: "part.tax", test_mode=True)
            # The first write of the saving thread has the same number as the
            # question's write on the main thread, which a kill there hits
            # first; a program of several write chunks reaches the later ones.
            mid = make_program(12 * 1024 * 1024)
            new_mid = r.reference(mid)
            writes = ("write", "pwrite64", "writev", "pwritev", "pwritev2")
            r.injections(mid, new_mid, "atomic save, 12 MB", lambda d: None, only=writes, min_n=2)
            r.injections(mid, new_mid, "in place", two_links, only=writes, min_n=2)
        else:
            r.record("injection", "strace inject", "old or new", "no strace", True, skipped=True)
        r.permissions(orig, new)
        r.links(orig, new)
        if args.kills > 0:
            large = make_program(args.large_mb * 1024 * 1024)
            new_large = r.reference(large)
            r.random_kills(large, new_large, args.kills)
            r.random_kills_in_place(large, new_large, max(1, args.kills // 2))
    finally:
        r.settings(False)
        if not args.keep:
            subprocess.run(["chattr", "-R", "-i", str(work)], stderr=subprocess.DEVNULL)
            shutil.rmtree(work, ignore_errors=True)
    lines = ["| Group | Fault | Expected | Observed | Verdict |", "|---|---|---|---|---|"]
    for row in r.rows:
        lines.append("| " + " | ".join(str(c).replace("|", "\\|") for c in row) + " |")
    table = "\n".join(lines)
    print("\n" + table)
    if args.table:
        pathlib.Path(args.table).write_text(table + "\n")
    survived = sum(1 for row in r.rows if row[4] == "survived")
    skipped = sum(1 for row in r.rows if row[4] == "skipped")
    limit = sum(1 for row in r.rows if row[4] == "LIMIT")
    print(f"\n{len(r.rows)} cases: {survived} survived, {r.failed} broken, {limit} at the in-place limit,"
          f" {skipped} skipped")
    return 1 if r.failed else 0


if __name__ == "__main__":
    sys.exit(main())
