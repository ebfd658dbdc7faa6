# The errors of classes and instances, each with its message. Messages are this system's
# own where they differ from CPython's, so this file's expected output is not CPython's.


def outcome(f):
    try:
        return 'ok: %r' % (f(),)
    except Exception as e:
        return '%s: %s' % (type(e).__name__, e)


class Plain:
    pass


class WithEq:
    def __eq__(self, other):
        return True


class NoHash:
    __hash__ = None


class BadInit:
    def __init__(self):
        return 5


class Sub(Plain):
    pass


class Getterless:
    p = property(None, lambda self, v: None)


class Readonly:
    p = property(lambda self: 1)


class Length:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Truth:
    def __bool__(self):
        return 1


class Unrelated:
    def __add__(self, other):
        return NotImplemented


class Missing(dict):
    def method(self):
        return super().nothing


def add_property_after_subclassing():
    Plain.p = property(lambda self: 1)


def store_into_dict_copy():
    o = Plain()
    o.__dict__['x'] = 1


def two_native_bases():
    class Both(dict, set):
        pass


def unacceptable_base():
    class F(type(outcome)):
        pass


def delete_missing_member():
    del Plain().nothing


def set_readonly():
    Readonly().p = 2


cases = [
    ('type() with 2 arguments', lambda: type('A', ())),
    ('type() with 4 arguments', lambda: type('A', (), {}, 1)),
    ('type() name not a str', lambda: type(1, (), {})),
    ('type() bases not a tuple', lambda: type('A', [], {})),
    ('type() dict not a dict', lambda: type('A', (), [])),
    ('type() base not a type', lambda: type('A', (1,), {})),
    ('base without constructor', unacceptable_base),
    ('two native bases', two_native_bases),
    ('type without constructor', lambda: type(outcome)()),
    ('__init__ returning a value', lambda: BadInit()),
    ('calling an instance', lambda: Plain()()),
    ('special method after subclassing', add_property_after_subclassing),
    ('property without getter', lambda: Getterless().p),
    ('property without setter', set_readonly),
    ('super() first argument', lambda: super(1, Plain())),
    ('super() unrelated object', lambda: super(Sub, 3)),
    ('super() missing attribute', lambda: Missing().method()),
    ('issubclass() arg 1', lambda: issubclass(1, Plain)),
    ('issubclass() arg 2', lambda: issubclass(Plain, 1)),
    ('isinstance() arg 2', lambda: isinstance(1, (str, 2))),
    ('object.__new__ of a built-in type', lambda: object.__new__(int)),
    ('object.__setattr__ on a built-in value', lambda: object.__setattr__(1, 'x', 2)),
    ('object.__setattr__ with a non-str name', lambda: object.__setattr__(Plain(), 1, 2)),
    ('object.__delattr__ of a missing name', lambda: object.__delattr__(Plain(), 'x')),
    ('missing attribute of an instance', lambda: Plain().nothing),
    ('missing attribute of a class', lambda: Plain.nothing),
    ('deleting a missing member', delete_missing_member),
    ('writing to __dict__', store_into_dict_copy),
    ('hash with __eq__ and no __hash__', lambda: hash(WithEq())),
    ('hash with __hash__ = None', lambda: hash(NoHash())),
    ('__len__ not an integer', lambda: len(Length('3'))),
    ('__len__ negative', lambda: len(Length(-1))),
    ('__len__ too big', lambda: len(Length(2 ** 40))),
    ('__bool__ not a bool', lambda: bool(Truth())),
    ('NotImplemented both ways', lambda: Unrelated() + Unrelated()),
    ('ordering without methods', lambda: Plain() < Plain()),
    ('unary without method', lambda: -Plain()),
]
for name, f in cases:
    print('%-40s %s' % (name, outcome(f)))
