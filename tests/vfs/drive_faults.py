# Faults found when the drive was tried as a new user would, each with the behaviour that
# replaced it: open files are locked against removal, renaming and a second writer; NUL in a
# path is refused; gaps read as zeros; seeking checks whence and space; a device that cannot
# write is read-only; old handles cannot write once the host owns the drive; a failed open
# names the whole path.
import os, storage

def err(fn, *args):
    try:
        fn(*args)
    except OSError as e:
        return 'OSError %d' % e.errno
    except ValueError as e:
        return 'ValueError %s' % e
    return 'ok'

def free():
    return os.statvfs('/')[3]

# A mounted card: a failed open names the path with the card's mount point.
class RAMBlockDev:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512

class ReadOnlyDev:
    def __init__(self, dev):
        self.dev = dev
    def readblocks(self, n, buf):
        self.dev.readblocks(n, buf)
    def ioctl(self, op, arg):
        return self.dev.ioctl(op, arg)

dev = RAMBlockDev(64)
storage.VfsFat.mkfs(dev)
storage.mount(storage.VfsFat(dev), '/sd')
try:
    open('/sd/none.txt')
except OSError as e:
    print(e)
with open('/sd/card.txt', 'w') as f:
    f.write('on the card')
storage.umount('/sd')

# Without writeblocks the device is read-only: writes are refused instead of vanishing.
vfs = storage.VfsFat(ReadOnlyDev(dev))
print('readonly', vfs.readonly)
storage.mount(vfs, '/sd')
print(open('/sd/card.txt').read(), err(open, '/sd/new.txt', 'w'), err(os.mkdir, '/sd/d'), err(os.remove, '/sd/card.txt'))
storage.umount('/sd')

# Removing a file open for writing, then writing on: the clusters went to another file and
# /o came out empty with lost clusters. Now the removal is refused and the data survives.
start = free()
c = open('/g', 'w')
c.write('C' * 2000)
print('remove', err(os.remove, '/g'), 'rename', err(os.rename, '/g', '/h'), 'reopen', err(open, '/g', 'w'),
      'append', err(open, '/g', 'a'))
print('read beside the writer', len(open('/g').read()) >= 0)
d = open('/o', 'w')
d.write('D' * 2000)
d.close()
c.write('c' * 2000)
c.close()
print(len(open('/o').read()), open('/g').read(4001)[1999:2001], len(open('/g').read()))
os.remove('/g')
os.remove('/o')
print('no cluster lost', free() == start)

# open(p, 'w').write(s), then os.rename(p, q) lost s. The dropped handle is closed by the
# collector, which the call runs before refusing (a stale copy of its address can keep it
# alive: then the rename is refused); either way the text stays.
import gc
open('/p', 'w').write('kept')
try:
    os.rename('/p', '/q')
except OSError as e:
    print(e.errno == 16)
    gc.collect()
    os.rename('/p', '/q')
else:
    print(True)
print(open('/q').read())
f = open('/q', 'w')
f.write('again')
f = None
gc.collect()
os.remove('/q')
print(free() == start)
# Renaming over a file replaces it; a directory neither replaces a file nor is replaced.
open('/r1', 'w').write('one')
open('/r2', 'w').write('two')
gc.collect()
os.rename('/r1', '/r2')
os.mkdir('/rd')
print(open('/r2').read(), err(os.rename, '/rd', '/r2'), err(os.rename, '/r2', '/rd'), sorted(n for n in os.listdir('/') if n[0] == 'r'))
os.remove('/r2')
os.rmdir('/rd')

# NUL ends a path for the FAT layer: '/code.py\x00.bak' would name /code.py.
for name, fn, args in [('remove', os.remove, ('/code.py\x00.bak',)), ('open', open, ('/code.py\x00x', 'w')),
                       ('stat', os.stat, ('/code.py\x00',)), ('rename', os.rename, ('/code.py\x00a', '/b')),
                       ('mkdir', os.mkdir, ('/d\x00',)), ('listdir', os.listdir, ('/lib\x00',))]:
    print(name, err(fn, *args))
print(open('/code.py').read())

# Freed clusters keep their old bytes: a gap grown by seeking must not show them.
with open('/old', 'wb') as f:
    f.write(b'secret! ' * 1024)
os.remove('/old')
with open('/sparse', 'wb') as f:
    print(f.seek(5000), f.write(b'end'), f.tell())
data = open('/sparse', 'rb').read()
print(len(data), data[:5000] == bytes(5000), data[5000:])
with open('/sparse', 'r+b') as f:
    print(err(f.seek, 5, 3), f.tell())
    print(err(f.seek, 2 * 1024 * 1024), f.tell(), os.stat('/sparse')[6])  # more than the drive holds
os.remove('/sparse')
print('no cluster lost', free() == start)

# Once the drive is handed to the USB host, a handle opened before cannot write to it.
f = open('/late.txt', 'w')
f.write('before')
f.flush()
storage.remount('/', readonly=True)
print('write', err(f.write, 'after'), 'close', err(f.close))
storage.remount('/', readonly=False)
print(repr(open('/late.txt').read()))
