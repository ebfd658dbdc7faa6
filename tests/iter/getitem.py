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

# Only the exact types end the iteration: a subclass is the program's own error.
class NarrowIndexError(IndexError):
    pass
for exc in (NarrowIndexError, OtherError):
    try:
        list(Seq(1, exc))
    except exc:
        print(exc.__name__, "propagates")
