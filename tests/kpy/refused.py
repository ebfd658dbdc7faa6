# Files the loader refuses: the import raises ValueError and leaves nothing in sys.modules.
import sys
sys.path.insert(0, 'modules')
for name in ('bad_kestrel', 'bad_native', 'bad_version', 'bad_objtype', 'bad_truncated'):
    for attempt in range(2):
        try:
            __import__(name)
        except ValueError as e:
            print(name, 'ValueError', e)
    print(name in sys.modules)
