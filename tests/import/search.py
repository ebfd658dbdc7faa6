# The search: built-in modules always win, then the files along sys.path in order, then
# the extensible modules; a file beside a bare directory wins, a package wins over a file.
import sys

sys.path = ['override', 'fixtures']
import collections
print(collections.source)
import gc, errno
print(hasattr(gc, 'collect'), hasattr(errno, 'ENOENT'))
sys.path.remove('override')
print(sys.modules['collections'] is collections)

import shadow
print(shadow.kind)
import both
print(both.kind)

# With sys.path empty, even a loaded file module is passed over: only built-ins are found.
import plainmod
sys.path = []
try:
    import plainmod
except ImportError as e:
    print(e)
import collections as again
print(hasattr(again, 'deque'), hasattr(again, 'source'))
sys.path = ['fixtures']
import plainmod
print(plainmod.value)

# usys names sys.
import usys
print(usys is sys)
