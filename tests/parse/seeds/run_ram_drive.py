# For the fuzz target, where the board has no drive: a FAT volume on a block device held in
# a bytearray, mounted at the root, written, imported from, changed and unmounted.
import os
import storage


class RamDisk:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
        self.blocks = blocks

    def readblocks(self, block, buf, off=0):
        start = block * 512 + off
        buf[:] = self.data[start : start + len(buf)]

    def writeblocks(self, block, buf, off=0):
        start = block * 512 + off
        self.data[start : start + len(buf)] = buf

    def ioctl(self, op, arg):
        return {4: self.blocks, 5: 512}.get(op, 0)


disk = RamDisk(64)
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), "/")
with open("/helper.py", "w") as f:
    f.write("value = 5\n")
import helper

os.mkdir("/lib")
os.rename("/helper.py", "/lib/moved.py")
print(helper.value, os.listdir("/"), os.listdir("/lib"), os.stat("/lib/moved.py"))
storage.umount("/")
