# A precompiled module behaves as its source would: constants of every type, functions with
# defaults and keywords, closures, generators and classes.
import sys
sys.path.insert(0, 'modules')
import kmod

print(kmod.__name__, kmod.__file__)
print(kmod.BIG, kmod.BIG + 1, kmod.NEG)
print(kmod.F, kmod.C, kmod.Z)
print(kmod.B, kmod.E, kmod.E is b'', len(kmod.E))
print(kmod.S)
print(kmod.T, type(kmod.T[1]))

print(kmod.add(1), kmod.add(1, 2, 3, 4, c=5, z=6))
step = kmod.counter(5)
step()
print(step(), kmod.counter(0)())
g = kmod.squares(4)
print(next(g), list(g))
p = kmod.Point(1, 2)
print(p, p.moved(3), isinstance(p, kmod.Point), kmod.Point.__name__)
try:
    kmod.fail('caught')
except ValueError as e:
    print('ValueError', e)
