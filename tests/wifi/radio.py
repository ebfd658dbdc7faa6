# The radio against the wiring file's networks: scans, joins and their failures, addresses.
import wifi, ipaddress

r = wifi.radio
print(r.enabled, len(r.hostname), r.hostname[:34], len(r.mac_address))

def scan(**kw):
    found = [(n.ssid, n.bssid, n.rssi, n.channel, n.country, n.authmode) for n in r.start_scanning_networks(**kw)]
    r.stop_scanning_networks()
    return found

print(scan())
print(scan(start_channel=14, stop_channel=11))
scanning = r.start_scanning_networks()
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print(e)
r.stop_scanning_networks()

# Joins: the failures the radio reports, then a good one.
cases = [
    ("absent", ("nobody", "12345678"), {}),
    ("wrong password", ("workshop", "wrong horse"), {}),
    ("password for an open network", ("cafe", "not needed"), {}),
    ("other bssid", ("workshop", "correct horse"), {"bssid": b"\x02\x00\x00\x00\x00\x09"}),
    ("time-out", ("silent", "nobody answers"), {"timeout": 0.2}),
]
for name, args, kw in cases:
    try:
        r.connect(*args, **kw)
        print(name, "joined")
    except ConnectionError as e:
        print(name, "->", e)
print(r.connected, r.ipv4_address, r.ap_info)

r.connect("workshop", "correct horse", channel=6)
print(r.connected, r.ipv4_address, r.ipv4_subnet, r.ipv4_gateway, r.ipv4_dns, r.addresses)
info = r.ap_info
print(info.ssid, info.bssid, info.rssi, info.channel)
print(r.ipv4_address == ipaddress.ip_address("192.168.4.2"))
print(r.ping(r.ipv4_gateway) is not None, r.ping(ipaddress.ip_address("192.168.4.99"), timeout=0.05))

r.connect("cafe")
print(r.ipv4_address, r.ipv4_subnet, r.ap_info.ssid)

r.enabled = False
print(r.enabled, r.connected, r.ipv4_address)
try:
    r.connect("cafe")
except RuntimeError as e:
    print(e)
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print(e)
r.enabled = True
print(r.enabled)
