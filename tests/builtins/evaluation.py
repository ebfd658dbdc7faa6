# compile, eval and exec: namespaces, code objects and errors.

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

x = 10
print(eval('x + 1'), eval(b'x * 2'), eval('y', {'y': 3}), eval('y + z', {'y': 1}, {'z': 2}))

# exec runs in the current namespaces unless given dicts; locals default to the globals.
exec('x = 20')
print(x)
g = {}
exec('a = 1\ndef f():\n    return a + 1\nb = f()', g)
print(g['a'], g['b'], 'x' in g)
g, l = {'base': 5}, {}
exec('c = base * 2', g, l)
print(l, 'c' in g)

# Code objects run wherever they are given.
code = compile('n = n + 1', 'counter', 'exec')
ns = {'n': 0}
exec(code, ns)
exec(code, ns)
print(ns['n'])
expr = compile('p * q', '<expr>', 'eval')
print(eval(expr, {'p': 6, 'q': 7}), eval(expr, {'p': 'a', 'q': 3}))
print(type(code).__name__)
# Regression: a run of a code object moved the functions of its earlier runs into its own
# globals. Each run's functions keep the globals they were defined in.
code = compile('def f():\n    return x\n', 'defs', 'exec')
first, second = {'x': 1}, {'x': 2}
exec(code, first)
exec(code, second)
print(first['f'](), second['f'](), first['f'] is second['f'])

# Errors (the messages are this system's own).
check("syntax", lambda: eval('1 +'))
check("eval statement", lambda: eval('x = 1'))
check("bad mode", lambda: compile('1', 'f', 'run'))
check("globals not dict", lambda: eval('1', []))
check("locals not dict", lambda: eval('1', {}, 5))
check("source not text", lambda: exec(5))
check("name error", lambda: eval('nope'))
check("raise inside", lambda: exec('raise KeyError("k")'))

# After an exception the caller's namespaces are back.
try:
    exec('raise ValueError', {})
except ValueError:
    pass
print(x, eval('x'))

# The traceback names the compiled source.
try:
    exec(compile('\n\n1 / 0', 'named.py', 'exec'))
except ZeroDivisionError as e:
    import traceback, io
    s = io.StringIO()
    traceback.print_exception(e, file=s)
    print([line for line in s.getvalue().splitlines() if line.startswith('  File "named')])
