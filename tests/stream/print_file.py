# print and traceback through any stream: file=, sep, end and flush; the errors of
# (The messages are this system's own, so the expected output is too.)
# objects that are not streams.
import io
import traceback

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

s = io.StringIO()
print('a', 1, [2], file=s)
print(file=s)
print('x', 'y', sep='', end='', file=s)
print('p', 'q', sep=None, end=None, file=s)
print('flushed', file=s, flush=True)
print(repr(s.getvalue()))

# A binary stream takes the same text as bytes.
b = io.BytesIO()
print('é', 2, file=b)
print(b.getvalue())

# None means sys.stdout.
print('to stdout', file=None)

check("int file", lambda: print('x', file=5))
check("str file", lambda: print('x', file='name'))
check("sep not str", lambda: print('x', sep=1))
closed = io.StringIO()
closed.close()
check("closed file", lambda: print('x', file=closed))

# The values are printed as they are written: a value that fails to print leaves what
# came before it in the stream.
class Bad:
    def __str__(self):
        raise ValueError('no text')
s = io.StringIO()
check("bad value", lambda: print('first', Bad(), 'last', file=s))
print(repr(s.getvalue()))

# traceback.print_exception writes to a stream too.
try:
    raise KeyError('k')
except KeyError as e:
    out = io.StringIO()
    traceback.print_exception(e, file=out)
    text = out.getvalue()
print(text.splitlines()[0], '|', text.splitlines()[-1])
check("traceback to int", lambda: traceback.print_exception(ValueError(), file=3))
