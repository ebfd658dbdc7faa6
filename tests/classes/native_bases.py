# Classes deriving from built-in types: the native object inside each instance, made by
# super().__init__() or, when __init__ does not call it, from the same arguments after
# __init__; methods, operators, subscripts, iteration and printing of the built-in base;
# and the error for touching the native part before it exists.


class Counts(dict):
    def add(self, key):
        self[key] = self.get(key, 0) + 1
        return self


c = Counts()
c.add('a').add('b').add('a')
print(c['a'], c['b'], len(c), 'a' in c, 'z' in c, c.get('z', 0), isinstance(c, dict))
del c['b']
print(len(c), [k for k in c], c == {'a': 2})


# __init__ that calls super().__init__ with arguments of its own.
class Defaults(dict):
    def __init__(self, **kw):
        super().__init__(kw)
        self.made = True

    def __missing_safe(self, k):
        return self.get(k, '?')

    def lookup(self, k):
        return self.__missing_safe(k)


d = Defaults(x=1)
print(d['x'], d.made, d.lookup('x'), d.lookup('y'), len(d))


# Without super().__init__() the native object is made after __init__ returns, from the
# same arguments. (Here it differs from CPython on purpose, where the dict stays empty.)
class NoSuper(dict):
    def __init__(self, pairs):
        self.note = 'no super'


n = NoSuper({'k': 'v'})
print(n['k'], n.note, len(n))


# The same for a list: its items come from the constructor's arguments after __init__.
class Items(list):
    def __init__(self, items):
        self.note = 'made'


items = Items([1, 2])
items.append(3)
print(items, len(items), items[0], items.note, isinstance(items, list))
items += [4]
print(type(items).__name__, items)


# An inherited list method used before super().__init__() meets no placeholder.
class EarlyList(list):
    def __init__(self):
        try:
            self.append(1)
        except NotImplementedError as e:
            print('list method ->', e)
        super().__init__([7])


print(EarlyList())


# Using the native part before super().__init__() is an error, whatever reaches it (this
# system's rule: in CPython the native part exists from the start).
class Early(dict):
    def __init__(self, how):
        try:
            if how == 'method':
                self.get('x')
            elif how == 'subscript':
                self['x'] = 1
            elif how == 'len':
                len(self)
            elif how == 'print':
                print(self)
            elif how == 'iterate':
                for k in self:
                    pass
            elif how == 'contains':
                'x' in self
        except NotImplementedError as e:
            print(how, '->', type(e).__name__ + ':', e)
        super().__init__()


for how in ('method', 'subscript', 'len', 'print', 'iterate', 'contains'):
    Early(how)


# Sets: operators of the base, and a method of the subclass.
class Tags(set):
    def describe(self):
        return 'tags:%d' % len(self)


s = Tags('abca')
s.add('z')
print(s.describe(), 'z' in s, len(s | {'q'}), isinstance(s, set))


# Exceptions: raised, caught by their own class or a base, with their arguments.
class AppError(Exception):
    pass


class DetailError(AppError):
    def __init__(self, code, text):
        super().__init__(text)
        self.code = code


try:
    raise DetailError(42, 'bad thing')
except AppError as e:
    print(type(e).__name__, e.code, e.args, str(e))

try:
    raise AppError('plain', 2)
except Exception as e:
    print(type(e).__name__, e.args, isinstance(e, AppError), isinstance(e, ValueError))


class Quiet(ValueError):
    def __str__(self):
        return 'quiet!'


try:
    raise Quiet('loud')
except ValueError as e:
    print(str(e), e.args)


# Numbers and strings as bases: the value lives in the native object.
class Meters(int):
    def describe(self):
        return '%dm' % self


m = Meters(5)
print(m.describe(), m + 1, m * 2, m == 5, m < 7, int(m), isinstance(m, int))


class Shout(str):
    def shout(self):
        return self.upper() + '!'


w = Shout('hey')
print(w.shout(), w + ' you', len(w), w == 'hey', w.startswith('h'))
print(w, repr(w) == repr('hey'))


# In-place operators of the base keep the instance's class.
class Grow(set):
    pass


g = Grow({1})
g |= {2}
print(type(g).__name__, len(g))
