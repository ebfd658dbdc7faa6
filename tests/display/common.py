"""What the display tests share: Pillow (Debian's, when python3 is another build), running a
program in the simulator, and reading a panel's PNG."""
import os
import subprocess
import sys

try:
    from PIL import Image  # noqa: F401  (python3-pil)
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image  # noqa: F401,E402


def run(exe, folder, program, wiring=None, display=None, check=True):
    """Runs `program` (text) from `folder` as `quillon run`; returns its output."""
    path = os.path.join(folder, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    args = [exe]
    if wiring is not None:
        wpath = os.path.join(folder, "wiring.toml")
        with open(wpath, "w") as f:
            f.write(wiring)
        args += ["--wiring", wpath]
    if display is not None:
        args += ["--display", display]
    p = subprocess.run(args + ["run", path], cwd=folder, capture_output=True, text=True, timeout=60)
    if check and p.returncode != 0:
        sys.exit("program failed:\n" + p.stdout + p.stderr)
    return p.stdout


failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def finish(name):
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print(name, "passed")
