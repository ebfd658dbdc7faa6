# Method calls on instances: a method found on the class, one inherited from a base,
# one overridden and reaching its base's through super(), and a bound method kept in a
# variable.
class Base:
    def __init__(self):
        self.n = 0

    def step(self, k):
        self.n = (self.n + k) % 1000003
        return self.n

    def twice(self, k):
        return self.step(k) + self.step(k)


class Derived(Base):
    def step(self, k):
        return super().step(k + 1)


def run(n):
    a, b = Base(), Derived()
    keep = a.step
    total = 0
    for i in range(n):
        total = (total + a.step(i) + b.step(i) + a.twice(i) + keep(i)) % 1000003
    return total


print(run(200000))
