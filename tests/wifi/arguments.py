# What the radio's methods refuse before anything reaches the radio.
import wifi

r = wifi.radio

def attempt(name, f):
    try:
        f()
        print(name, "ok")
    except Exception as e:
        print(name, type(e).__name__, e)

def set_hostname(name):
    r.hostname = name

hostnames = [
    ("two labels", "board-1.example"),
    ("trailing dot", "board.local."),
    ("hyphen first", "-board"),
    ("empty label", "a..b"),
    ("63 characters", "a" * 63),
    ("64 characters", "a" * 64),
    ("254 bytes", "a." * 127),
    ("empty", ""),
    ("underscore", "my_board"),
]
for name, value in hostnames:
    attempt("hostname " + name, lambda: set_hostname(value))
print(r.hostname)

attempt("connect short password", lambda: r.connect("net", "1234567"))
attempt("connect 64 non-hex", lambda: r.connect("net", "x" * 64))
attempt("connect 65", lambda: r.connect("net", "a" * 65))
attempt("connect bssid", lambda: r.connect("net", bssid=b"12345"))
attempt("connect ssid 33", lambda: r.connect("n" * 33))
attempt("scan channel 0", lambda: r.start_scanning_networks(start_channel=0))
attempt("scan channel 15", lambda: r.start_scanning_networks(stop_channel=15))
attempt("ap open with password", lambda: r.start_ap("ap", "password1", authmode=[wifi.AuthMode.OPEN]))
attempt("ap short password", lambda: r.start_ap("ap", "short"))
attempt("ap channel 14", lambda: r.start_ap("ap", channel=14))
attempt("ap authmode", lambda: r.start_ap("ap", "password1", authmode=[1]))

def set_power(mode):
    r.power_management = mode
attempt("power UNKNOWN", lambda: set_power(wifi.PowerManagement.UNKNOWN))
attempt("power MIN", lambda: set_power(wifi.PowerManagement.MIN))
print(r.power_management, wifi.AuthMode.WPA2, wifi.Packet.RSSI)
r.tx_power = 17.5
print(r.tx_power, r.stations_ap, r.dns, r.connected, r.ipv4_address, r.addresses)

attempt("monitor channel 14", lambda: wifi.Monitor(channel=14))
attempt("monitor queue -1", lambda: wifi.Monitor(queue=-1))
m = wifi.Monitor(channel=3)
print(m is wifi.Monitor(), m.channel, m.queue, m.queued(), m.lost())
attempt("monitor packet", m.packet)
def set_channel(c):
    m.channel = c
attempt("monitor channel 0", lambda: set_channel(0))
set_channel(11)
print(m.channel)

# The access point: up with a valid network, its address seen by Python, then down.
r.start_ap("quillon", "password1")
print(r.ap_active, r.ipv4_address_ap, r.ipv4_subnet_ap)
r.stop_ap()
print(r.ap_active, r.ipv4_address_ap)
