# Objects with only __getitem__ iterate by index until IndexError or StopIteration.

class Seq:
    def __init__(self, stop, exc):
        self.stop = stop
        self.exc = exc
    def __getitem__(self, i):
        if i >= self.stop:
            raise self.exc
        return i * 10

print(list(Seq(3, IndexError)))
print(list(Seq(2, StopIteration)))
print(list(enumerate(Seq(2, IndexError))))
print(sum(Seq(4, IndexError)))

class OtherError(Exception):
    pass
try:
    list(Seq(1, OtherError))
except OtherError:
    print("OtherError propagates")
