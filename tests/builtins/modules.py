# The core modules: sys, errno, kestrel, __future__, gc, and help's texts.
# (This system's own modules, so the expected output is its own.)
import sys, errno, kestrel, __future__, gc

def check(name, f):
    try:
        print(name, repr(f()))
    except BaseException as e:
        print(name, type(e).__name__, e)

print(sys.version_info, sys.version.startswith('3.4.0; Quillon '), sys.byteorder, sys.platform)
print(sys.maxsize, type(sys.maxsize).__name__, sys.maxsize + 1)
print(sys.implementation.name, sys.implementation._machine, sys.implementation._kpy)
print(len(sys.implementation.version), sys.implementation[0])
# sys.path starts as the current folder, the root and /lib.
print(sys.argv, sys.path, sys.modules is sys.modules, type(sys.modules).__name__)
check("exit", lambda: sys.exit())
check("exit code", lambda: sys.exit(3))
check("exit message", lambda: sys.exit('bye'))

# sys.path may be replaced, never deleted; other attributes of sys are fixed.
saved = sys.path
sys.path = ['x']
print(sys.path)
sys.path = saved
check("del path", lambda: delattr(sys, 'path'))
check("set version", lambda: setattr(sys, 'version', 'x'))
check("path kept", lambda: sys.path is saved)
# An import reads sys.path as a sequence.
sys.path = 5
check("import with bad path", lambda: __import__('no_such_module'))
sys.path = saved

print(errno.ENOENT, errno.EAGAIN, errno.EINVAL, errno.ETIMEDOUT, errno.EINPROGRESS)
print(errno.errorcode[errno.EIO], errno.errorcode[104], 3 in errno.errorcode, len(errno.errorcode))
# OSError prints the texts the errno table has, and the name for the others.
for n in (1, 2, 5, 13, 17, 19, 22, 28, 30, 116, 11, 99):
    print(OSError(n))
print(OSError(2, 'extra'), OSError(2).strerror, OSError(116).strerror, OSError(99).strerror)

print(kestrel.const(7), kestrel.const('s'), __future__.annotations)
print(gc.collect(), gc.isenabled(), gc.disable(), gc.isenabled(), gc.enable(), gc.isenabled())
print(gc.mem_free() > 0, gc.mem_alloc() > 0)

print(sys, errno, gc)
help(kestrel)
help(gc)
help()
