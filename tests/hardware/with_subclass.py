# `with` on instances of Python subclasses of built-in types: the instance is what `as` binds
# and what `__exit__` deinitialises, through its own `deinit` when the class overrides it.
import board
import digitalio


class Plain(digitalio.DigitalInOut):
    pass


class Logged(digitalio.DigitalInOut):
    def deinit(self):
        print("Logged.deinit", type(self).__name__)
        super().deinit()


class Deeper(Logged):
    def deinit(self):
        print("Deeper.deinit")
        super().deinit()


class NoSuper(digitalio.DigitalInOut):
    def __init__(self, pin, tag):
        super().__init__(pin)
        self.tag = tag

    def deinit(self):
        print("NoSuper.deinit", self.tag)


def dead(obj):
    try:
        obj.value
        return False
    except ValueError:
        return True


for cls in (Plain, Logged, Deeper):
    with cls(board.GP2) as d:
        print(cls.__name__, type(d) is cls, isinstance(d, digitalio.DigitalInOut))
        d.switch_to_output(value=True)
        print(d.value)
    print("deinited", dead(d))

# An override that does not call the built-in deinit leaves the pin in use.
with NoSuper(board.GP3, "x") as n:
    print(n.tag, type(n).__name__)
print("deinited", dead(n))
n2 = digitalio.DigitalInOut(board.GP3)  # the board allows two objects on one pin
n2.deinit()
super(NoSuper, n).deinit()
print("deinited", dead(n))

# An exception passing through still deinitialises, through the override, and is not swallowed.
try:
    with Logged(board.GP4) as e:
        raise OSError(5)
except OSError as err:
    print("OSError", err.args[0], dead(e))

# The manager's methods called by hand.
m = Logged(board.GP5)
print(m.__enter__() is m)
print(m.__exit__(None, None, None))
print("deinited", dead(m))

# Plain built-in objects are unchanged.
with digitalio.DigitalInOut(board.GP6) as p:
    print(type(p).__name__)
print("deinited", dead(p))
