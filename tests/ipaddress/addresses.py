# IPv4 addresses from integers, text and bytes; what is refused and how.
import ipaddress

for value in [0x0100007F, True, "127.0.0.1", "255.255.255.255", "0.0.0.0", "010.1.1.1"]:
    print(repr(value), ipaddress.ip_address(value))

bad = ["300.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.", "a.b.c.d", "1.2.3.4 ", "", "1234.1.1.1", "-1.2.3.4"]
for text in bad:
    try:
        ipaddress.ip_address(text)
        print(text, "accepted")
    except ValueError as e:
        print(repr(text), e)

for value in [1.5, None, b"1234"]:
    try:
        ipaddress.ip_address(value)
    except ValueError as e:
        print(repr(value), e)

a = ipaddress.IPv4Address(bytes([127, 0, 0, 1]))
print(a, a.packed, a == ipaddress.ip_address("127.0.0.1"), a == "127.0.0.1", a != ipaddress.IPv4Address(1))
print(hash(a) == hash(ipaddress.IPv4Address(address="127.0.0.1")), {a: 1}[ipaddress.ip_address(0x0100007F)])
for value in [b"123", bytearray(5), 1.5, [1, 2, 3, 4]]:
    try:
        ipaddress.IPv4Address(value)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
