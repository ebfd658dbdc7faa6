#!/usr/bin/env python3
"""The flash loses power while files are written, appended, renamed and removed: for a sweep of
K, the board runs a workload and its power is cut at the Kth program or erase of the chip
(QUILLON_FLASH_CUT). Then, on the chip as the cut left it: fsck.fat finds the volume clean,
every change that had completed (its close, rename or remove returned) reads back as it was,
the one in progress shows its old or its new state (a file being rewritten may be empty), and
nothing is lost but the clusters of a file growing at the cut, and the board starts again and runs a
program.

Usage: sweep.py QUILLON [STEP]   (STEP: every how manieth K is tried; 1 tries them all.
QUILLON_POWER_CUT_STEP in the environment overrides it.)"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

VOLUME_OFFSET = 0x181000
VOLUME_SIZE = 1008 * 512
POWER_CUT = 75
BOOT_EVERY = 25  # cuts after which the whole board starts, not only a program
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8")
ENV.pop("QUILLON_FLASH_CUT", None)

# The workload: (operation, arguments). Sizes cross sectors and clusters; names include long
# ones, so that changes touch the FAT, directories in several sectors and file data.
OPS = [("mkdir", "/logs")]
for i in range(6):
    OPS.append(("write", "/file%d.bin" % i, i, 300 + 900 * i))
OPS += [
    ("append", "/logs/a long log name.txt", 10, 700),
    ("rename", "/file1.bin", "/logs/moved.bin"),
    ("write", "/file3.bin", 11, 5000),
    ("remove", "/file2.bin"),
    ("append", "/logs/a long log name.txt", 12, 1300),
    ("write", "/new.bin", 13, 2600),
    ("rename", "/new.bin", "/file0.bin"),
    ("remove", "/file4.bin"),
    ("append", "/logs/a long log name.txt", 14, 200),
    ("write", "/file5.bin", 15, 100),
]


def content(gen, size):
    return bytes((gen * 31 + i * 7 + i // 251) & 0xFF for i in range(size))


WORKLOAD = """import os
OPS = %r
def content(gen, size):
    return bytes((gen * 31 + i * 7 + i // 251) & 0xFF for i in range(size))
for n, op in enumerate(OPS):
    kind = op[0]
    if kind == 'mkdir':
        os.mkdir(op[1])
    elif kind in ('write', 'append'):
        with open(op[1], 'wb' if kind == 'write' else 'ab') as f:
            f.write(content(op[2], op[3]))
    elif kind == 'rename':
        os.rename(op[1], op[2])
    elif kind == 'remove':
        os.remove(op[1])
    print('done', n)
""" % (OPS,)

CHECK = """import os
def walk(d):
    for name in sorted(os.listdir(d)):
        p = d.rstrip('/') + '/' + name
        if os.stat(p)[0] & 0x4000:
            walk(p)
        else:
            print(p, len(open(p, 'rb').read()))
walk('/')
print('booted')
"""


def apply(model, op):
    """The files (path -> bytes) and directories after one operation."""
    files, dirs = dict(model[0]), set(model[1])
    kind = op[0]
    if kind == "mkdir":
        dirs.add(op[1])
    elif kind == "write":
        files[op[1]] = content(op[2], op[3])
    elif kind == "append":
        files[op[1]] = files.get(op[1], b"") + content(op[2], op[3])
    elif kind == "rename":
        files[op[2]] = files.pop(op[1])
    elif kind == "remove":
        del files[op[1]]
    return files, dirs


def volume_files(flash, work):
    """fsck.fat's verdict and the volume's files, read with mtools."""
    image = os.path.join(work, "volume.img")
    with open(flash, "rb") as fh:
        fh.seek(VOLUME_OFFSET)
        data = fh.read(VOLUME_SIZE)
    with open(image, "wb") as fh:
        fh.write(data)
    fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True, env=ENV)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    copy = subprocess.run(["mcopy", "-s", "-n", "-i", image, "::/*", out], capture_output=True, text=True, env=ENV)
    if copy.returncode != 0:
        fsck.returncode, fsck.stdout = 1, fsck.stdout + "mcopy: " + copy.stderr
    files, dirs = {}, set()
    for root, dnames, fnames in os.walk(out):
        rel = "/" if root == out else "/" + os.path.relpath(root, out)
        for d in dnames:
            dirs.add(os.path.join(rel, d))
        for f in fnames:
            with open(os.path.join(root, f), "rb") as fh:
                files[os.path.join(rel, f)] = fh.read()
    return fsck, files, dirs


def only_lost_clusters(report, pending):
    """Whether fsck.fat found nothing but what FAT cannot make one change: clusters of a file
    growing at the cut allocated before its entry names them (unused, or past the file's size),
    and, for a rename between two directories, the new entry written before the old one is
    removed (the file's clusters named twice). Nothing of anyone's data is lost in either."""
    lines = [l.strip() for l in report.splitlines()[1:] if l.strip()]
    allowed = [r"Reclaimed \d+ unused clusters? \(\d+ bytes\)\.", r"Leaving filesystem unchanged\.",
               r".*: \d+ files, \d+/\d+ clusters", r"/.*", r"File size is \d+ bytes, cluster chain length is > \d+ bytes\.",
               r"Truncating file to \d+ bytes\."]
    if pending and pending[0] == "rename":
        allowed += [r".* and", r"share clusters\.", r"Truncating second to \d+ bytes\.",
                    r"File size is \d+ bytes, cluster chain length is \d+ bytes\."]
    return all(any(re.fullmatch(a, l) for a in allowed) for l in lines)


def boot_board(exe, flash):
    """Starts the board on the chip until its code.py has run; what its console showed."""
    board = subprocess.Popen([exe, "--flash", flash], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=ENV)
    out = b""
    deadline = time.monotonic() + 20
    while b"Code done running." not in out and time.monotonic() < deadline:
        ready, _, _ = select.select([board.stdout], [], [], 0.5)
        if ready:
            chunk = os.read(board.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
    board.kill()
    board.wait()
    return out


def run(exe, flash, script, work, cut=None):
    path = os.path.join(work, "program.py")
    with open(path, "w") as fh:
        fh.write(script)
    env = dict(ENV)
    if cut is not None:
        env["QUILLON_FLASH_CUT"] = str(cut)
    return subprocess.run([exe, "--flash", flash, "run", path], capture_output=True, env=env, timeout=60)


def check_cut(exe, base, cut, work, boot):
    """One power cut at change `cut`; a list of problems (empty when all is well). With `boot`
    the board itself starts on the chip (it takes a second or two: its start-up waits for the
    safe-mode button) before a program reads the drive."""
    flash = os.path.join(work, "flash.bin")
    shutil.copyfile(base, flash)
    proc = run(exe, flash, WORKLOAD, work, cut)
    if proc.returncode not in (0, POWER_CUT):
        return ["the workload failed: %r %r" % (proc.stdout, proc.stderr)]
    done = [int(line.split()[1]) for line in proc.stdout.decode().splitlines() if line.startswith("done")]
    last = done[-1] if done else -1
    before = ({p: b for p, b in BASE_FILES.items()}, set(BASE_DIRS))
    for op in OPS[:last + 1]:
        before = apply(before, op)
    after = apply(before, OPS[last + 1]) if last + 1 < len(OPS) else before
    problems = []
    # The board starts again (and finishes what the power cut interrupted), then the volume is
    # looked at as a computer sees it.
    if boot:
        started = boot_board(exe, flash)
        if b"Hello World!\r\n" not in started:
            problems.append("the board does not start: %r" % started)
    reading = run(exe, flash, CHECK, work)
    if reading.returncode != 0 or b"booted" not in reading.stdout:
        problems.append("a program cannot read the drive: %r %r" % (reading.stdout, reading.stderr))
    fsck, files, dirs = volume_files(flash, work)
    if fsck.returncode != 0 and not only_lost_clusters(fsck.stdout, OPS[last + 1] if last + 1 < len(OPS) else None):
        problems.append("fsck.fat: " + fsck.stdout.strip())
    files.pop("/boot_out.txt", None)  # the board's own, written at its start
    for d in sorted(before[1] - dirs):
        problems.append("%s: the directory is missing" % d)
    for path in set(before[0]) | set(after[0]) | set(files):
        states = {before[0].get(path), after[0].get(path)}
        pending = OPS[last + 1] if last + 1 < len(OPS) else ("none",)
        if pending[0] in ("write", "append") and pending[1] == path and (pending[0] == "write" or path not in before[0]):
            states.add(b"")  # opened with "w", or created by "a": empty, its new bytes not yet synced
        if pending[0] == "rename" and path == pending[1]:
            states.add(after[0].get(pending[2]))  # the new name written, the old not yet removed
        if files.get(path) not in states:
            got = files.get(path)
            problems.append("%s: %s" % (path, "missing" if got is None else "%d bytes, not as written" % len(got)))
    return problems


def main():
    global BASE_FILES, BASE_DIRS
    exe = os.path.abspath(sys.argv[1])
    step = int(os.environ.get("QUILLON_POWER_CUT_STEP") or (sys.argv[2] if len(sys.argv) > 2 else 1))
    with tempfile.TemporaryDirectory(prefix="quillon-power-cut-") as work:
        # A formatted drive to start every run from, and the workload's number of changes.
        base = os.path.join(work, "base.bin")
        if run(exe, base, "print('formatted')\n", work).returncode != 0:
            sys.exit("the drive cannot be made")
        _, BASE_FILES, BASE_DIRS = volume_files(base, work)
        probe = os.path.join(work, "probe.bin")
        shutil.copyfile(base, probe)
        proc = run(exe, probe, WORKLOAD, work, 1 << 30)
        total = int(proc.stderr.decode().split("quillon: ")[1].split()[0])
        failures = 0
        cuts = list(range(1, total + 1, step))
        for n, cut in enumerate(cuts):
            problems = check_cut(exe, base, cut, work, n % BOOT_EVERY == BOOT_EVERY // 2)
            if problems:
                failures += 1
                print("cut at change %d of %d:" % (cut, total))
                for p in problems:
                    print("   ", p)
        print("%d of %d power cuts left a sound drive" % (len(cuts) - failures, len(cuts)))
        sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
