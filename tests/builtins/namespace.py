# The builtins module: names assigned into it shadow the built-in table everywhere, and
# deleting them uncovers the table again; the table itself never changes.
import builtins

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

print(builtins.__name__, builtins.len is len, builtins)
printed = []
def capture(*args, **kwargs):
    printed.append(args)
builtins.print = capture
print('swallowed', 1)
def inner():
    print('also swallowed')
inner()
del builtins.print
print('restored', printed)

builtins.answer = 42
print(answer, builtins.answer, eval('answer'))
del builtins.answer
check("deleted", lambda: answer)
check("delete missing", lambda: delattr(builtins, 'answer'))

# The prompt's printer shows the repr of any value but None and keeps it as the builtins
# name _ (None leaves _ as it was).
__repl_print__('shown')
__repl_print__(None)
print(_, builtins._, '_' in dir(builtins))

# A module's own global shadows a built-in, and deleting it uncovers the built-in.
len = lambda x: 'mine'
print(len([1, 2]))
del len
print(len([1, 2]))

# Every kind of entry is there: types, constants, functions, exceptions.
for name in ('bytearray', 'memoryview', 'enumerate', 'zip', 'range', 'slice', 'super',
             'Ellipsis', 'NotImplemented', 'compile', 'help', 'input', 'open', 'sorted',
             'ValueError', 'ReloadException', 'FutureWarning', '__import__', '__build_class__'):
    print(name, hasattr(builtins, name))
print('gaierror', hasattr(builtins, 'gaierror'))
print(__import__('sys').__name__, Ellipsis, NotImplemented)
