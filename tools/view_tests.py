"""What the runners of the tool views share (`quillon tokens`, `quillon parse`, ...): run the
view of every <name>.py of a folder and compare what it prints with <name><suffix> beside it.

The console may send "\\r\\n" for a line feed; the comparison reads it as "\\n". A source whose
view ends in an error names the exit status on its first line: `# exit: 1`. With --update the
expected files are written from what the view prints instead."""
import difflib
import os
import re
import subprocess
import sys

TIMEOUT = 30


def expected_status(source):
    m = re.match(rb"#\s*exit:\s*(\d+)", source)
    return int(m.group(1)) if m else 0


def run_view(exe, command, folder, name):
    """The exit status and the printed text of `quillon COMMAND NAME` run in the folder."""
    proc = subprocess.run([exe, command, name], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT)
    return proc.returncode, proc.stdout.replace(b"\r\n", b"\n")


def check(exe, command, folder, name, suffix, what):
    """What is wrong with the view of one source, or "" when nothing."""
    with open(os.path.join(folder, name), "rb") as fh:
        status = expected_status(fh.read())
    with open(os.path.join(folder, name[:-3] + suffix), "rb") as fh:
        expected = fh.read()
    try:
        code, got = run_view(exe, command, folder, name)
    except subprocess.TimeoutExpired:
        return "timed out after %d s" % TIMEOUT
    problems = []
    if code != status:
        problems.append("exit status %d, expected %d" % (code, status))
    if got != expected:
        diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(True),
                                    got.decode("utf-8", "replace").splitlines(True), "expected", "got")
        problems.append("%s differ:\n%s" % (what, "".join(diff)))
    return "\n".join(problems)


def main(command, suffix, what):
    """Runs the view over the folder of the command line (QUILLON FOLDER [--update]); the
    process's exit status."""
    exe, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".py"))
    if "--update" in sys.argv[3:]:
        for name in names:
            with open(os.path.join(folder, name[:-3] + suffix), "wb") as fh:
                fh.write(run_view(exe, command, folder, name)[1])
        return 0
    failed = 0
    for name in names:
        problem = check(exe, command, folder, name, suffix, what)
        print("%s %s" % ("FAIL" if problem else "ok  ", name))
        if problem:
            print(problem)
            failed += 1
    print("%d of %d sources differ" % (failed, len(names)))
    return 1 if failed or not names else 0
