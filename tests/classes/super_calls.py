# super() in both forms: the zero-argument form inside methods and super(type, obj);
# chains of __init__, methods and class methods, multiple bases, and properties reached
# through super.


class Base:
    def __init__(self, name):
        self.name = name
        self.trail = 'Base'

    def greet(self):
        return 'hello ' + self.name

    @classmethod
    def make(cls, name):
        return cls(name)

    @property
    def title(self):
        return 'T:' + self.name


class Mid(Base):
    def __init__(self, name):
        super().__init__(name.upper())
        self.trail += '>Mid'

    def greet(self):
        return super().greet() + ' from Mid'


class Top(Mid):
    def __init__(self, name):
        super().__init__(name)
        self.trail += '>Top'

    def greet(self):
        return super().greet() + ' and Top'

    @classmethod
    def make(cls, name):
        return super().make(name + '!')

    @property
    def title(self):
        return super().title + '/Top'


t = Top('ann')
print(t.name, t.trail, t.greet())
print(Top.make('bo').name, type(Top.make('x')).__name__)
print(t.title)

# The two-argument form names the class to start after.
print(super(Mid, t).greet(), '|', super(Top, t).greet(), '|', super(Base, t).__init__ is not None)

# A super object used as a value.
sup = super(Top, t)
print(sup.greet(), type(sup).__name__)

# With several bases the search goes through each base in order.
class Left:
    def who(self):
        return 'Left'


class Right:
    def who(self):
        return 'Right'

    def only_right(self):
        return 'only Right'


class Both(Left, Right):
    def who(self):
        return 'Both>' + super().who()

    def other(self):
        return super().only_right()


print(Both().who(), Both().other())

# super().__init__() of a class without bases is object's and does nothing.
class Plain:
    def __init__(self):
        super().__init__()
        self.ok = True


print(Plain().ok)

# A method stored into a class after it was made, calling super(type, obj) explicitly.
def shout(self):
    return super(Mid, self).greet().upper()


Mid.shout = shout
print(t.shout())

# super() inside a nested function is not a method call: it is compiled only in methods.
class Deep(Base):
    def run(self):
        outer = super()
        return outer.greet()


print(Deep('d').run())
