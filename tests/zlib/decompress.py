# zlib.decompress: the three framings chosen by wbits, the output as a bytearray, and the
# decoder's status as the ValueError's argument: -3 for bad or truncated data, -4 for a
# checksum that does not match. The streams are python3's zlib.compress output.
import zlib

hello_z = b'x\x9c\xcbH\xcd\xc9\xc9\x07\x00\x06,\x02\x15'
hello_raw = b'\xcbH\xcd\xc9\xc9\x07\x00'
hello_gz = b'\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcbH\xcd\xc9\xc9\x07\x00\x86\xa6\x106\x05\x00\x00\x00'
text_z = b'x\xda\x0b,\xcd\xcc\xc9\xc9\xcfS\xc8\xccK\xcbI,I-\x062J\xf2\x152K\x8a\x15\xf2KK\nJK\x14\x92J\xd3\xd2R\x8b\xf4\x14\x02G\x15\x8e*\x1cU\x08R\x08\x00yy3T'
dict_z = b'x\xbb\x06,\x02\x15\xcb\x00\x11\n`\x12\x00\x19\x91\x04I'  # made with a preset dictionary
empty_z = b'x\x9c\x03\x00\x00\x00\x00\x01'

print(zlib.decompress(hello_z))
print(zlib.decompress(hello_z, 15), zlib.decompress(hello_z, 0, 1), zlib.decompress(bytearray(hello_z)))
print(zlib.decompress(hello_raw, -15), zlib.decompress(hello_raw, -9))
print(zlib.decompress(hello_gz, 31), zlib.decompress(hello_gz, 16))
out = zlib.decompress(text_z)
print(type(out).__name__, len(out), out == b'Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. Quillon inflates into its output buffer. ', len(text_z))
print(zlib.decompress(empty_z), zlib.decompress(memoryview(hello_z)))
# Bytes after the end of the stream are not looked at.
print(zlib.decompress(hello_z + b'more'))


def status(data, *args):
    try:
        zlib.decompress(data, *args)
        return 'no error'
    except ValueError as e:
        return e.args


def change(data, at, value):
    b = bytearray(data)
    b[at] = value
    return bytes(b)


cases = [
    ('changed Adler-32', change(hello_z, -1, hello_z[-1] ^ 1)),
    ('changed CRC-32', change(hello_gz, -5, hello_gz[-5] ^ 1), 31),
    ('gzip size field is not compared', change(hello_gz, -1, 9), 31),
    ('truncated', hello_z[:-3]),
    ('truncated trailer', hello_gz[:-2], 31),
    ('empty input', b''),
    ('empty raw input', b'', -15),
    ('raw data as zlib', hello_raw),
    ('zlib data as raw', hello_z, -15),
    ('zlib data as gzip', hello_z, 31),
    ('gzip data as zlib', hello_gz),
    ('method 7', change(hello_z, 0, 0x77)),
    ('check bits', change(hello_z, 1, 0x9d)),
    ('window above 32 KB', b'\x88\x98' + hello_z[2:]),
    ('preset dictionary', dict_z),
    ('block type 3', b'\x07', -15),
    ('stored length check', b'\x01\x05\x00\x00\x00hello', -15),
    ('distance before the start', b'\x03\x02\x00', -15),
]
for name, *args in cases:
    print(name, status(*args))

for name, f in [('no buffer', lambda: zlib.decompress(5)), ('str wbits', lambda: zlib.decompress(hello_z, '15')),
                ('four arguments', lambda: zlib.decompress(hello_z, 15, 0, 0))]:
    try:
        f()
        print(name, 'no error')
    except TypeError as e:
        print(name, 'TypeError')
