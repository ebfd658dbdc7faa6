# Loads and stores of instance members: an instance's own members come first on loads,
# stores that replace a member write it at once unless the class has a property, a
# descriptor or __setattr__ (also one added after the members exist), and members that
# are many, deleted and stored again are all found.

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)


class Plain:
    kind = 'class value'

    def method(self):
        return 'method of ' + type(self).__name__


p = Plain()
print(p.kind, p.method())
p.x = 1
p.x = p.x + 1
print(p.x, p.kind)
# A member shadows the class: a callable member is called without self.
p.method = lambda: 'member function'
p.kind = 'own value'
print(p.method(), p.kind, Plain.kind, Plain().method())
del p.x
check("deleted member", lambda: p.x)
p.x = 'again'
print(p.x)
check("missing", lambda: p.missing)

# Many members (more than a small table holds), with deletions between the stores.
names = ['m%d' % i for i in range(20)]
for i, n in enumerate(names):
    setattr(p, n, i)
for n in names[::3]:
    delattr(p, n)
for n in names[::6]:
    setattr(p, n, n.upper())
print([getattr(p, n, None) for n in names])
print(sorted(k for k in p.__dict__ if k in names) == sorted(set(names) - set(names[3::6])))


# A property added to the class after an instance has the member: loads still find the
# member first (this system looks in the instance's members before the class, unlike
# CPython, where a data descriptor wins), stores go to the setter.
class Later:
    pass


q = Later()
q.v = 'member'
q.v = 'member again'
seen = []
Later.v = property(lambda self: 'from property', lambda self, value: seen.append(value))
q.v = 'through setter'
print(q.v, seen, Later().v)


# __setattr__ added afterwards sees the stores that used to replace members directly.
class Watched:
    pass


w = Watched()
w.a = 1
w.a = 2
log = []


def watching(self, name, value):
    log.append((name, value))
    object.__setattr__(self, name, value * 100)


Watched.__setattr__ = watching
w.a = 3
w.b = 4
print(w.a, w.b, log)


# __getattr__ runs only for names found nowhere, once per load.
class Fallback:
    calls = 0

    def __getattr__(self, name):
        Fallback.calls += 1
        return 'made ' + name


f = Fallback()
f.real = 'real'
print(f.real, f.virtual, f.real, Fallback.calls)

# __class__ is always the type, whatever the members hold (CPython refuses this store).
setattr(p, '__class__', 'a member')
print(p.__class__ is Plain, p.__dict__['__class__'])


# Instances of a class with a built-in base find the base's methods and their own members.
class Stack(list):
    def top(self):
        return self[-1]


s = Stack()
s.append(3)
s.append(4)
s.label = 'stack'
print(s.top(), s.label, len(s), s)
