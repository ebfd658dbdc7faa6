"""A person's terminal, end to end.

tmux (a terminal emulator from Debian) runs the simulator in a pane, so the console is a
real terminal in raw mode: keys go in with send-keys, and the screen tmux draws is checked
(the prompt, an answer, a history recall) together with the window title that the status
line sets. Then the simulator runs with --console PTY and a tool attaches to the
pseudo-terminal it prints, as it would to the board's serial port."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

DEADLINE = 20.0


def tmux(sock, *args):
    return subprocess.run(["tmux", "-S", sock, *args], check=True, capture_output=True, text=True,
                          timeout=10).stdout


def wait_for(sock, text, what):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        screen = tmux(sock, "capture-pane", "-p", "-t", "board")
        if text in screen:
            return screen
        time.sleep(0.1)
    raise AssertionError("%s: %r never showed; screen:\n%s" % (what, text, screen))


def main(exe, version):
    if shutil.which("tmux") is None:
        print("skip: tmux is not installed")
        return
    with tempfile.TemporaryDirectory() as tmp:
        sock = os.path.join(tmp, "tmux.sock")
        flash = os.path.join(tmp, "flash.bin")  # a fresh drive, never the user's own
        tmux(sock, "-f", "/dev/null", "new-session", "-d", "-s", "board", "-x", "100", "-y", "30", exe,
             "--flash", flash)
        try:
            tmux(sock, "set-option", "-t", "board", "set-titles", "on")
            tmux(sock, "set-option", "-t", "board", "set-titles-string", "#{pane_title}")
            wait_for(sock, "Press any key to enter the REPL", "the wait text")
            tmux(sock, "send-keys", "-t", "board", "x")
            wait_for(sock, "rp2040\n>>>", "the prompt")
            tmux(sock, "send-keys", "-t", "board", "6*7", "Enter")
            wait_for(sock, ">>> 6*7\n42\n>>>", "the answer")
            tmux(sock, "send-keys", "-t", "board", "Up", "Enter")
            wait_for(sock, "42\n>>> 6*7\n42\n>>>", "the history recall")
            title = tmux(sock, "display-message", "-p", "-t", "board", "#{pane_title}").strip()
            want = "\U0001F40DWi-Fi: off | REPL | " + version
            assert title == want, "window title %r, not %r" % (title, want)
            tmux(sock, "send-keys", "-t", "board", "C-d")
            wait_for(sock, "soft reboot", "the soft reboot")
        finally:
            subprocess.run(["tmux", "-S", sock, "kill-server"], capture_output=True, timeout=10)
    attach_to_pty(exe)
    print("ok")


def read_until(fd, text, what):
    out = b""
    deadline = time.monotonic() + DEADLINE
    while text not in out:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("%s: %r never came; got %r" % (what, text, out))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            out += os.read(fd, 4096)
    return out


def attach_to_pty(exe):
    flash = tempfile.NamedTemporaryFile(prefix="quillon-flash-", suffix=".bin", delete=False)
    flash.close()
    os.unlink(flash.name)  # a fresh drive: the simulator creates the file
    proc = subprocess.Popen([exe, "--flash", flash.name, "--console", "PTY"], stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], DEADLINE)
        assert ready, "the simulator printed no console path"
        line = proc.stdout.readline().decode()
        assert line.startswith("quillon: console on /dev/"), line
        fd = os.open(line.split()[-1], os.O_RDWR | os.O_NOCTTY)
        try:
            tty.setraw(fd)
            read_until(fd, b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n", "the wait text")
            os.write(fd, b"x")
            read_until(fd, b">>> ", "the prompt")
            os.write(fd, b"2**10\r")
            assert read_until(fd, b">>> ", "the answer") == b"2**10\r\n1024\r\n>>> "
        finally:
            os.close(fd)
    finally:
        proc.kill()
        proc.wait()
        if os.path.exists(flash.name):
            os.unlink(flash.name)


if __name__ == "__main__":
    main(*sys.argv[1:3])
