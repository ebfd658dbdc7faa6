# Paths on the board's drive: the current directory, relative paths, "." and "..", and the
# root, which exists even with nothing mounted at it.
import os

os.chdir('/')
print(os.getcwd())
print(sorted(os.listdir()))
os.chdir('lib')
print(os.getcwd(), os.listdir())
with open('mod.py', 'w') as f:
    f.write('x = 1\n')
print(os.listdir(), os.listdir('/lib'), os.listdir('/lib/'))
try:
    os.chdir('/missing')
except OSError as e:
    print('chdir missing', e.errno, os.getcwd())
os.chdir('..')
print(os.getcwd())
os.chdir('lib/..//sd/.')
print(os.getcwd())
os.chdir('/sd/../../..')
print(os.getcwd())

# ".." removes the component before it; without one, "." and doubled slashes stay as given.
os.mkdir('/a')
os.mkdir('/a/b')
os.chdir('/a/./b')
print(os.getcwd())
os.chdir('/a//b/../b')
print(os.getcwd())
os.chdir('/')

print(os.stat('/'))
print(os.stat('/a')[0] == 0x4000, os.stat('/lib/mod.py')[0] == 0x8000, os.stat('/lib/mod.py')[6])
for path in ['/', '/a', '/lib/mod.py/']:
    try:
        os.mkdir(path)
    except OSError as e:
        print('mkdir', path, e.errno)
for path in ['/nothing', 'nothing/deeper']:
    try:
        os.stat(path)
    except OSError as e:
        print('stat', path, e.errno)

# Bytes paths list bytes names.
print(os.listdir(b'/a'), os.listdir(b'/lib'))
