# Compile-time errors reach the program as SyntaxError with the compiler's message (the
# texts differ from CPython's), and compiling goes on working after each of them.

sources = [
    'return 1',
    'x = 1\nbreak',
    'for x in y:\n    pass\nelse:\n    continue',
    'yield 1',
    'await x',
    'nonlocal x',
    'def f():\n    nonlocal x',
    'def f():\n    x = 1\n    global x',
    'def f(a, a):\n    pass',
    'def f(a=1, b):\n    pass',
    'f() = 1',
    'del f()',
    'a, *b, *c = d',
    'x = *a',
    'd = {1: 2, 3}',
    's = {1, 2: 3}',
    'f(a.b=1)',
    'f(**k, a)',
    'f(k=1, a)',
    'f(**k, *a)',
    'class C:\n    def m():\n        super()',
    'try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass',
    'def f():\n    from m import *',
    'def f():\n    async with a:\n        pass',
    'async def f():\n    yield from g',
    'f(' + 'a, ' * 256 + ')',
    'def f():\n    k = 0\n    class C:\n        [(k := 1) for i in x]',
]

for src in sources:
    try:
        exec(src)
        print('compiled:', repr(src))
    except SyntaxError as e:
        print(e.args[0])

# The namespace is untouched and exec still works.
exec('ok = 6 * 7')
print(ok)
