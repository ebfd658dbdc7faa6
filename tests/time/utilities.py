# rainbowio, warnings and getpass (the console input is utilities.py.in).
import getpass
import io
import rainbowio
import warnings

print([hex(rainbowio.colorwheel(p)) for p in (0, 85, 170, 255, 256, 341, 42.5, 127.5, 255.9, -1, -256, True)])
print(rainbowio.colorwheel(256) == rainbowio.colorwheel(0), rainbowio.colorwheel(1000.5) == rainbowio.colorwheel(232.5))
c = rainbowio.colorwheel(42.5)
print(c >> 16, c >> 8 & 255, c & 255)
print(hex(rainbowio.colorwheel(float('nan'))), hex(rainbowio.colorwheel(float('inf'))))
try:
    rainbowio.colorwheel('red')
except TypeError as e:
    print('TypeError', e)

warnings.warn('printed')
warnings.warn('printed again')
warnings.warn(message='as a keyword', category=FutureWarning)


class Mine(Warning):
    pass


warnings.warn('mine', Mine)
for bad in [ValueError, 5, Warning('x')]:
    try:
        warnings.warn('x', bad)
    except TypeError as e:
        print('TypeError', e)
try:
    warnings.warn(5)
except TypeError as e:
    print('TypeError', e)
warnings.simplefilter('error')
for category in (Warning, Mine):
    try:
        warnings.warn('raised', category)
    except Warning as e:
        print(type(e).__name__, e.args)
warnings.simplefilter('ignore')
warnings.warn('not shown')
warnings.simplefilter('always')
warnings.warn('shown')
for bad in ('default', 'Error', 5):
    try:
        warnings.simplefilter(bad)
    except Exception as e:
        print(type(e).__name__, e.args)

# Keys: a b backspace c Enter.
print(repr(getpass.getpass()))
# Keys: a é backspace Enter: the backspace takes the whole two-byte character.
print(repr(getpass.getpass('PIN: ')))
# Keys: x Ctrl-D (ignored after text) y delete delete z Ctrl-A tab (control codes are ignored) Enter.
out = io.StringIO()
print(repr(getpass.getpass(stream=out)), repr(out.getvalue()))
# Keys: €, backspace, ü Enter; then backspace on nothing, Enter.
print(repr(getpass.getpass(prompt='')), repr(getpass.getpass(prompt='')))
# Keys: a byte that starts no UTF-8 character, Enter: the text is no str.
try:
    getpass.getpass()
except UnicodeError:
    print('UnicodeError')
# Keys: Ctrl-D at the start.
try:
    getpass.getpass()
except EOFError:
    print('EOFError')
try:
    getpass.getpass(stream=5)
except OSError as e:
    print('OSError', e)
