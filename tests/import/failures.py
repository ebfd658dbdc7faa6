# Imports that fail: missing modules and names, relative imports beyond the top, a module
# whose body raises (taken out of sys.modules and run again next time), circular imports.
# (The messages are this system's own.)
import sys
import builtins
sys.path = ['fixtures']

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)

def import_(text):
    exec(text, {'__name__': '__main__'})
    return 'ok'

check("missing", lambda: import_('import no_such_module'))
check("missing submodule", lambda: import_('import pkg.no_such'))
check("missing in plain module", lambda: import_('import plainmod.inner'))
check("missing name", lambda: import_('from plainmod import nothing_here'))
check("relative at top", lambda: import_('from . import x'))
check("relative too far", lambda: import_('import pkg.toofar'))
check("negative level", lambda: __import__('x', None, None, None, -1))
check("empty name", lambda: __import__(''))
check("globals not dict", lambda: __import__('x', 5, None, None, 1))

for attempt in range(2):
    check("failing body", lambda: import_('import bad'))
print('bad' in sys.modules, builtins.bad_runs)

import circ_a
import circ_b
print(circ_a.a, circ_b.seen)
