# hashlib: SHA-1 and SHA-256 of FIPS 180-4 through the PSA hash functions; a digest leaves the
# running hash going on. The digests are python3's.
import hashlib

vectors = [b'', b'abc', b'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', b'a' * 1000,
           bytes(range(256)) * 3]
for name in ('sha1', 'sha256'):
    for data in vectors:
        print(name, len(data), hashlib.new(name, data).digest().hex())
    # Fed in pieces of every size, the digest is the same.
    h = hashlib.new(name=name)
    whole = bytes(range(200))
    at = 0
    step = 1
    while at < len(whole):
        h.update(whole[at:at + step])
        at += step
        step += 1
    print(name, 'pieces', h.digest() == hashlib.new(name, whole).digest(), h.digest_size)

h = hashlib.new('sha1')
h.update(b'a')
first = h.digest()
h.update(b'bc')
print(first == hashlib.new('sha1', b'a').digest(), h.digest() == hashlib.new('sha1', b'abc').digest())
print(h.digest() == h.digest())
h = hashlib.new('sha256', data=bytearray(b'ab'))
h.update(memoryview(b'xcx')[1:2])
print(h.digest() == hashlib.new('sha256', b'abc').digest(), type(h.digest()).__name__)
h.update(b'')
print(h.digest()[:2] == b'\xba\x78')

for name, f in [('md5', lambda: hashlib.new('md5')),
                ('upper case', lambda: hashlib.new('SHA256')),
                ('bytes name', lambda: hashlib.new(b'sha1')),
                ('no name', lambda: hashlib.new()),
                # A str offers its UTF-8 bytes as a buffer here; python3 refuses it.
                ('str data', lambda: hashlib.new('sha1', 'abc')),
                ('int update', lambda: hashlib.new('sha1').update(5))]:
    try:
        f()
        print(name, 'no error')
    except Exception as e:
        print(name, type(e).__name__, e)
