# storage: mounting a FAT filesystem on a block device written in Python, the write
# protection of the internal drive, and the calls this board refuses.
import os, storage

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
        if op == 5:
            return 512

def errno_of(fn, *args, **kw):
    try:
        fn(*args, **kw)
    except OSError as e:
        return e.errno

dev = RAMBlockDev(64)
try:
    storage.mount(storage.VfsFat(dev), '/sd')
except OSError as e:
    print('blank device', e.errno)
storage.VfsFat.mkfs(dev)
vfs = storage.VfsFat(dev)
print(vfs.label == '', vfs.readonly)
vfs.label = 'CARD'
print(vfs.label)

# Mounted at /sd it hides the drive's /sd; the mount table decides by path.
print(os.listdir('/sd'))
storage.mount(vfs, '/sd')
print(os.listdir('/sd'), storage.getmount('/sd') is vfs, storage.getmount('/') is not vfs)
with open('/sd/hello.txt', 'w') as f:
    f.write('on the card')
os.mkdir('/sd/dir')
print(sorted(os.listdir('/sd')), open('/sd/hello.txt').read(), os.stat('/sd')[0])
os.chdir('/sd/dir')
print(os.getcwd(), os.listdir(), open('../hello.txt').read())
os.chdir('/')
print(errno_of(os.rename, '/sd/hello.txt', '/hello.txt'), errno_of(os.mkdir, '/sd'))
print(os.statvfs('/sd')[0], os.statvfs('/sd')[2] < 64)
print(errno_of(storage.mount, vfs, '/sd'), errno_of(storage.mount, storage.VfsFat(dev), '/'))
try:
    storage.mount(vfs, '/nowhere')
except RuntimeError as e:
    print(e)
try:
    storage.mount(dev, '/lib')
except TypeError as e:
    print(e)
try:
    storage.VfsFat()
except TypeError:
    print('VfsFat takes one device')
storage.umount('/sd')
print(os.listdir('/sd'), errno_of(storage.umount, '/sd'), errno_of(storage.umount, vfs), errno_of(storage.getmount, '/sd'))

# The card's files stay on the device; mounted read-only, Python cannot write.
storage.mount(storage.VfsFat(dev), '/sd', readonly=True)
print(open('/sd/hello.txt').read(), errno_of(open, '/sd/new.txt', 'w'), errno_of(os.remove, '/sd/hello.txt'))
storage.umount(storage.getmount('/sd'))

# The internal drive: readonly=True gives the USB host the writes; Python may not.
storage.remount('/', readonly=True)
print(storage.getmount('/').readonly, errno_of(open, '/x.txt', 'w'), errno_of(os.mkdir, '/d'), errno_of(os.remove, '/code.py'))
print(open('/code.py').read(5))
try:
    storage.getmount('/').label = 'NEW'
except OSError as e:
    print('label', e.errno)
storage.remount('/', True, disable_concurrent_write_protection=True)
print(storage.getmount('/').readonly)
storage.remount('/', readonly=False)
with open('/x.txt', 'w') as f:
    f.write('writable again')
print(open('/x.txt').read(), errno_of(storage.remount, '/lib'))

try:
    storage.erase_filesystem(extended=True)
except NotImplementedError as e:
    print(e)
for fn in [storage.disable_usb_drive, storage.enable_usb_drive]:
    try:
        fn()
    except RuntimeError as e:
        print(e)
