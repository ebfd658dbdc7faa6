# Byte buffers as drivers and protocols use them: a bytearray filled and grown, memoryview
# slices written in place without copying, casts to wider elements, checksums over
# slices, and packed arrays of 16-bit samples. Every value is a small integer.
from array import array


def fill(buf, seed):
    mv = memoryview(buf)
    for i in range(len(buf)):
        seed = (seed * 75 + 74) % 65537
        mv[i] = seed & 0xFF
    return seed


def checksum(view):
    total = 0
    for b in view:
        total = (total * 31 + b) & 0xFFFF
    return total


def frames(buf):
    mv = memoryview(buf)
    total = 0
    for start in range(0, len(buf) - 16, 16):
        frame = mv[start:start + 16]
        frame[0] = 0x7E
        frame[15] = frame[1] ^ frame[14]
        total += checksum(frame[1:15])
    return total


def samples(n):
    a = array('h')
    for i in range(n):
        a.append((i * 37) % 2001 - 1000)
    b = array('h', a)
    b.extend(a[:n // 2])
    s = 0
    for x in b:
        s += x
    words = memoryview(bytearray(a)).cast('h')
    return s + words[n // 3] + len(b)


def main():
    check = 0
    for r in range(400):
        buf = bytearray(512)
        seed = fill(buf, r)
        buf.extend(b'\x00' * 64)
        buf[512:520] = bytes(range(8))
        check = (check + seed + frames(buf) + checksum(memoryview(buf)[100:200])) % 1000003
        check = (check + samples(200) + buf.count(b'\x7e') + len(buf.hex())) % 1000003
    print(check)


main()
