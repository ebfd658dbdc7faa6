# Every form of import over the fixture tree: dotted names, aliases, from-imports of
# modules and names, relative imports inside packages, star imports and __import__.
# (Module reprs and file names are this system's own: paths as sys.path gave them.)
import sys
sys.path = ['fixtures']

import plainmod
print(plainmod.value, plainmod.where(), plainmod.__name__, plainmod.__file__)

import pkg.mod
print(pkg.top, pkg.mod.result, pkg.mod.sib.val, pkg.__path__)
print(pkg, pkg.mod)

import pkg.mod as aliased
print(aliased is pkg.mod, aliased.result)

from pkg import sib, top
print(sib.val, top)

from pkg.sub import z, deep
print(z, deep.d, sys.modules['pkg.sub.deep'] is deep)

from pkg.starmod import *
print(public, helper(), '_private' in globals())

import nsp.leaf
print(nsp.leaf.w, nsp, hasattr(nsp, '__file__'))

# A module is loaded once; later imports find it in sys.modules.
import pkg
import pkg.mod
print(sorted(k for k in sys.modules if k.startswith('pkg')))

# __import__ gives the top module without a from-list, the named one with it.
print(__import__('pkg.sub').__name__, __import__('pkg.sub', None, None, ['z']).__name__)
print(__import__('sib', {'__name__': 'pkg.mod'}, None, ['val'], 1).__name__)
print(__import__('', {'__name__': 'pkg', '__path__': 'fixtures/pkg'}, None, ['x'], 1).__name__)
