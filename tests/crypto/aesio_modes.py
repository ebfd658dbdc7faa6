# aesio: AES-128/192/256 in the ECB, CBC and CTR modes, against the vectors of NIST SP 800-38A
# (F.1, F.2 and F.5) and FIPS 197 (C.1 to C.3).
import aesio

def h(s):
    return bytes.fromhex(s)

key128 = h('2b7e151628aed2a6abf7158809cf4f3c')
plain = h('6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51'
          '30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710')
out = bytearray(64)

print(aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size)

# FIPS 197 appendix C: one block with each key length.
block = h('00112233445566778899aabbccddeeff')
for n in (16, 24, 32):
    a = aesio.AES(bytes(range(n)))
    e = bytearray(16)
    a.encrypt_into(block, e)
    d = bytearray(16)
    a.decrypt_into(e, d)
    print(n, e.hex(), d == block)

a = aesio.AES(key128, aesio.MODE_ECB)
e = bytearray(16)
a.encrypt_into(plain[16:32], e)
print('ECB', e.hex())

iv = bytes(range(16))
c = aesio.AES(key128, aesio.MODE_CBC, iv)
c.encrypt_into(plain, out)
print('CBC', out.hex())
# Two calls continue one chain: the same as one call.
c.rekey(key128, iv)
two = bytearray(64)
c.encrypt_into(plain[:32], memoryview(two)[:32])
c.encrypt_into(plain[32:], memoryview(two)[32:])
print('CBC in two calls', two == out)
c.rekey(key128, IV=iv)
back = bytearray(64)
c.decrypt_into(out, back)
print('CBC back', back == plain)
# In place: source and destination the same buffer.
c.rekey(key=key128, IV=iv)
buf = bytearray(plain)
c.encrypt_into(buf, buf)
print('CBC in place', buf == out)

counter = h('f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff')
t = aesio.AES(key128, aesio.MODE_CTR, counter)
t.encrypt_into(plain, out)
print('CTR', out.hex())
t.rekey(key128, counter)
back = bytearray(64)
t.decrypt_into(out, back)
print('CTR back', back == plain)
# A call's unused key stream is dropped: two calls of 8 bytes differ from one of 16 after
# the eighth byte.
t.rekey(key128, counter)
halves = bytearray(16)
t.encrypt_into(plain[:8], memoryview(halves)[:8])
t.encrypt_into(plain[8:16], memoryview(halves)[8:])
print('CTR halves', halves[:8] == out[:8], halves[8:] == out[8:16])
t.encrypt_into(b'', bytearray())
# The counter carries across bytes: all ones wraps to zero.
w = aesio.AES(key128, aesio.MODE_CTR, b'\xff' * 16)
x = bytearray(32)
w.encrypt_into(bytes(32), x)
z = aesio.AES(key128, aesio.MODE_ECB)
ks = bytearray(16)
z.encrypt_into(bytes(16), ks)
print('CTR wraps', x[16:] == ks)

# rekey without an IV restarts from zeros; mode can be changed.
r = aesio.AES(key128, aesio.MODE_CBC, iv)
r.rekey(key128)
zero_iv = aesio.AES(key128, aesio.MODE_CBC, None)
p, q = bytearray(16), bytearray(16)
r.encrypt_into(plain[:16], p)
zero_iv.encrypt_into(plain[:16], q)
print('rekey zeroes the IV', p == q)
r.mode = aesio.MODE_ECB
print('mode', r.mode)
r.mode = 6
print('mode', r.mode)

errors = [
    ('15-byte key', lambda: aesio.AES(bytes(15))),
    ('key of no buffer', lambda: aesio.AES(5)),
    ('mode 3 before the IV', lambda: aesio.AES(bytes(16), 3, IV=b'short')),
    ('short IV', lambda: aesio.AES(bytes(16), aesio.MODE_CBC, IV=b'short')),
    ('IV of no buffer', lambda: aesio.AES(bytes(16), aesio.MODE_CBC, IV=5)),
    ('IV list', lambda: aesio.AES(bytes(16), aesio.MODE_CBC, [0] * 16)),
    ('rekey 33 bytes', lambda: aesio.AES(bytes(16)).rekey(bytes(33))),
    ('rekey IV of no buffer', lambda: aesio.AES(bytes(16)).rekey(bytes(16), 1.5)),
    ('mode 4', lambda: setattr(aesio.AES(bytes(16)), 'mode', 4)),
    ('lengths differ', lambda: aesio.AES(bytes(16)).encrypt_into(bytes(16), bytearray(32))),
    ('ECB of 32', lambda: aesio.AES(bytes(16)).encrypt_into(bytes(32), bytearray(32))),
    ('CBC of 20', lambda: aesio.AES(bytes(16), 2).decrypt_into(bytes(20), bytearray(20))),
    ('read-only destination', lambda: aesio.AES(bytes(16)).encrypt_into(bytes(16), bytes(16))),
]
for name, f in errors:
    try:
        f()
        print(name, 'no error')
    except Exception as e:
        print(name, type(e).__name__, e)
# None or an absent IV is a zero IV, as is bytes(16).
outs = []
for a in (aesio.AES(bytes(16), 2), aesio.AES(bytes(16), 2, IV=None), aesio.AES(bytes(16), 2, IV=bytes(16))):
    o = bytearray(16)
    a.encrypt_into(b'x' * 16, o)
    outs.append(o)
print('zero IV', outs[0] == outs[1] == outs[2])
