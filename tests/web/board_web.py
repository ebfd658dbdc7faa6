"""The simulated board on a local network: a wiring file with one Wi-Fi network, a drive whose
settings.toml joins it, and the board's port 80 on a free port of this computer's 127.0.0.1.
Console output is collected by a thread, so the board never waits on a full pipe."""
import os
import socket
import subprocess
import tempfile
import threading
import time

WIRING = """[[wifi_network]]
ssid = "workshop"
channel = 6
rssi = -50
security = "wpa2"
password = "correct horse"
address = "192.168.4.2"
netmask = "255.255.255.0"
gateway = "192.168.4.1"
dns = "192.168.4.1"
"""

SETTINGS = ('QUILLON_WIFI_SSID = "workshop"\nQUILLON_WIFI_PASSWORD = "correct horse"\n'
            'QUILLON_WEB_API_PASSWORD = "secret"\n')


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebBoard:
    def __init__(self, exe, code, settings=SETTINGS, board_port=80):
        self.dir = tempfile.mkdtemp(prefix="quillon-web-")
        self.flash = os.path.join(self.dir, "flash.bin")
        wiring = os.path.join(self.dir, "wiring.toml")
        with open(wiring, "w") as f:
            f.write(WIRING)
        prep = ("f=open('/settings.toml','w'); f.write(%r); f.close()\n"
                "f=open('/code.py','w'); f.write(%r); f.close()\n" % (settings, code))
        subprocess.run([exe, "--flash", self.flash, "-c", prep], check=True, timeout=30)
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        self.host = "127.0.0.1:%d" % self.port
        self.proc = subprocess.Popen(
            [exe, "--flash", self.flash, "--wiring", wiring, "--listen", "127.0.0.1",
             "--port-map", "%d=%d" % (board_port, self.port)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.output = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        while True:
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return
            with self.lock:
                self.output += chunk

    def wait_for(self, text, after=0, timeout=10.0):
        """Waits until `text` (bytes) appears in the console output past `after`; its end."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                at = self.output.find(text, after)
            if at >= 0:
                return at + len(text)
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %r; output: %r" % (text, self.output[after:][-2000:]))

    def mark(self):
        with self.lock:
            return len(self.output)

    def wait_serving(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    s.sendall(b"GET /qln/devices.json HTTP/1.1\r\nHost: x\r\n\r\n")
                    if s.recv(12).startswith(b"HTTP/1.1 200"):
                        return
            except OSError:
                pass
            time.sleep(0.05)
        raise AssertionError("the board never served; output: %r" % self.output[-2000:])

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stdin.close()
        self.proc.stderr.close()
