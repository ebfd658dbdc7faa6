# The os module's operations on the drive, and its fixed answers.
import os

print(os.sep, os.unlink is os.remove)
u = os.uname()
print(u.sysname, u.nodename, u.machine, u[2] == u.release, u.version.startswith(u.release + ' on '))
try:
    os.urandom(4)
except NotImplementedError as e:
    print('urandom', e)
print(os.getenv('QUILLON_NOTHING'), os.getenv('QUILLON_NOTHING', 'fallback'), os.getenv(key='X', default=3))

def write(path, text):
    with open(path, 'w') as f:
        f.write(text)

def errno_of(fn, *args):
    try:
        fn(*args)
    except OSError as e:
        return e.errno

write('/one.txt', 'one')
write('/two.txt', 'two')
os.mkdir('/dir')
write('/dir/inside.txt', 'in')

# rename: over a file replaces it, over a directory is refused, a missing source is ENOENT.
os.rename('/one.txt', '/two.txt')
print(sorted(n for n in os.listdir('/') if n.endswith('.txt')), open('/two.txt').read())
print(errno_of(os.rename, '/two.txt', '/dir'), errno_of(os.rename, '/none.txt', '/x.txt'))
os.rename('/two.txt', '/dir/moved.txt')
print(sorted(os.listdir('/dir')))

# remove takes files, rmdir empty directories.
print(errno_of(os.remove, '/dir'), errno_of(os.rmdir, '/dir/moved.txt'), errno_of(os.rmdir, '/dir'))
print(errno_of(os.remove, '/missing'), errno_of(os.rmdir, '/missing'))
os.unlink('/dir/moved.txt')
os.remove('/dir/inside.txt')
os.rmdir('/dir')
print('dir' in os.listdir('/'))

# utime sets the modification time (FAT keeps even seconds from 1980 on).
write('/t.txt', 'x')
os.utime('/t.txt', (0, 1700000001))
print(os.stat('/t.txt')[7:])
os.utime('/t.txt', (0, 0))
print(os.stat('/t.txt')[8])
for times in [[0, 0], 5, None]:
    try:
        os.utime('/t.txt', times)
    except TypeError as e:
        print('utime', type(times).__name__, e)
print(os.stat('/code.py')[8])  # the firmware's fixed date: 2016-09-01 16:43:34

s = os.statvfs('/')
print(len(s), s[0] == s[1], s[0] % 512, s[2] > s[3] > 0, s[3] == s[4], s[5:])
print(os.sync())

# Paths nothing holds.
print(errno_of(os.listdir, '/nothing'), errno_of(os.chdir, '/code.py'))
