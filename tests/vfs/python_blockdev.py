# A block device written in Python is handed memoryviews of the filesystem's own buffers: it
# cannot resize them (that failed an assertion in the heap), keep them for later (a write
# through a kept one crashed), or write into what it is asked to store (the program's bytes
# and str objects changed). Files on it are synced at every write, so one that the collector
# closes loses nothing (the close ran with the heap locked and the file came out empty).
import gc, os, storage

class RAMBlockDev:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
        self.kept = None
        self.misbehave = None
    def readblocks(self, n, buf):
        if self.misbehave == 'resize':
            buf[:] = bytes(len(buf) + 1)
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
        if self.misbehave == 'keep':
            self.kept = buf
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
        if self.misbehave == 'scribble':
            buf[0] = 0x58
    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512

dev = RAMBlockDev(64)
storage.VfsFat.mkfs(dev)
storage.mount(storage.VfsFat(dev), '/sd')
with open('/sd/a.txt', 'w') as f:
    f.write('hello card')

def attempt(kind, fn):
    dev.misbehave = kind
    try:
        fn()
        print(kind, 'ok')
    except Exception as e:
        print(kind, type(e).__name__, e.errno if isinstance(e, OSError) else '')
    dev.misbehave = None

# A device that fails is a disk error for the program, never a crash.
attempt('resize', lambda: storage.VfsFat(dev))  # mounting reads the boot sector
attempt('keep', lambda: storage.VfsFat(dev))
kept = dev.kept
print(type(kept).__name__, len(kept))
try:
    kept[0] = 1
except IndexError:
    print('a kept view holds no bytes')
text = 'do not change me'
data = b'nor me, please'
def write_both():
    with open('/sd/b.txt', 'w') as f:
        f.write(text)
    with open('/sd/c.bin', 'wb') as f:
        f.write(data * 40)  # whole blocks go to the device straight from the object
attempt('scribble', write_both)
print(text, data)
print(open('/sd/a.txt').read(), sorted(os.listdir('/sd')))

# A file dropped without closing, closed by the collector.
f = open('/sd/dropped.txt', 'w')
f.write('still here')
f = None
gc.collect()
print(open('/sd/dropped.txt').read())
storage.umount('/sd')
