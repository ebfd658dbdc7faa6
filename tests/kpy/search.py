# The search takes P.py before P.kpy, and a package whose initialiser is __init__.kpy.
import sys
sys.path.insert(0, 'modules')
import prefer
print(prefer.kind, prefer.__file__)
import kpkg
print(kpkg.name, kpkg.__path__, kpkg.__file__)
import kpkg.leaf
print(kpkg.leaf.__file__, sys.modules['kpkg.leaf'] is kpkg.leaf)
print(sys.implementation._kpy)
