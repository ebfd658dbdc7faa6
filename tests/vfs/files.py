# open(): the mode rules, FileIO and TextIOWrapper, and their methods on the drive.
import os

for mode in ['rw', 'rbb', 'r++', 'q', '', 'bt', 'wx', 'ra']:
    try:
        open('/code.py', mode)
    except ValueError as e:
        print(repr(mode), e)

# Unlike CPython: write() counts bytes, not characters; reading a closed file is the FAT
# layer's EINVAL, not ValueError; and a file is closed when the collector finds it
# unreachable, not at once (see the end).
f = open('/t.txt', 'w')
print(type(f).__name__, str(f).startswith('<io.TextIOWrapper '))
print(f.write('line one\n'), f.write('zwei €\nthree'))
print(f.tell())
f.close()
f.close()  # twice does nothing

with open('/t.txt') as f:
    print(repr(f.readline()), repr(f.readline()), repr(f.readline()), repr(f.readline()))
with open('/t.txt') as f:
    print(f.readlines())
with open('/t.txt') as f:
    print(repr(f.read(6)), f.tell(), repr(f.read(2)), f.seek(0), repr(f.read()))
with open('/t.txt', 'rb') as f:
    print(type(f).__name__, f.read(4), f.seek(-3, 2), f.read(), f.seek(2), f.seek(3, 1), f.read(3))
    b = bytearray(5)
    print(f.readinto(b), b)
    try:
        f.seek(-1)
    except OSError as e:
        print('seek', e.errno)
print([line for line in open('/t.txt')])

# Append, exclusive creation, read and write.
with open('/t.txt', 'a') as f:
    f.write('!')
print(open('/t.txt').read()[-6:])
try:
    open('/t.txt', 'x')
except OSError as e:
    print('x', e.errno, e.args)
with open('/new.bin', 'xb') as f:
    print(f.write(b'\x00\x01\x02'), f.write(bytearray(b'abc'), 1), f.write(b'abcdef', 2, 3))
print(open('/new.bin', 'rb').read())
with open('/new.bin', 'r+b') as f:
    f.seek(1)
    f.write(b'Z')
    f.seek(0)
    print(f.read())
with open('/new.bin', 'w+') as f:
    f.write('fresh')
    f.seek(0)
    print(f.read())
    f.flush()

# Missing files and directories; a closed file; a mode of the wrong type.
for path in ['/none.txt', '/nodir/x.txt']:
    try:
        open(path)
    except OSError as e:
        print('open', e.args)
try:
    open('/lib', 'w')
except OSError as e:
    print('dir', e.errno)
f = open('/t.txt')
f.close()
try:
    f.read()
except OSError as e:
    print('closed', e.errno)
print(open('/code.py', 'r', -1, None).read(5), open(file='/code.py', mode='rt', buffering=0, encoding='utf-8').read(5))

# A file nobody refers to is closed by the collector: its data is on the drive.
def scribble():
    open('/gc.txt', 'w').write('collected')
scribble()
import gc
gc.collect()
print(open('/gc.txt').read())
