# Slices of lists, tuples, strs and bytes are built in the interpreter's frame, never kept:
# results, stores and deletions stay as they were, heap parts stay alive while the heap
# collects, and a subclass that keeps its slice gets one of its own that stays valid.
import gc

seq = list(range(10))
for obj in (seq, tuple(seq), "abcdefghij", "a long string that is not interned at all",
            b"0123456789"):
    print(obj[2:5], obj[:3], obj[7:], obj[-3:-1], obj[5:2], obj[:], obj[-100:100])
print(seq[::3], seq[8:1:-2], tuple(seq)[::-1] if False else seq[::-1])


# parts that are heap integers, while results are allocated (and the heap collects)
low, high = -(2 ** 30) - 5, 2 ** 30 + 7
total = 0
for i in range(2000):
    total += len(seq[low:high]) + len("qwertyuiop"[i % 5:high]) + len((1, 2, 3)[low:i % 4])
print(total, seq[low:2], "qwertyuiop"[7:high])
b = list(range(8))
b[2:4] = ["x", "y", "z"]
print(b)
b[low:2] = []
print(b)
del b[1:3]
print(b)
try:
    b[::2] = [0] * len(b[::2])
except NotImplementedError:
    print("NotImplementedError", b[::2])


class Keeper(list):
    def __getitem__(self, index):
        self.kept = index
        return list(self)[index]


k = Keeper([1, 2, 3, 4])
print(k[1:3], type(k.kept).__name__)
gc.collect()
print(k.kept.start, k.kept.stop, k.kept.step, k[k.kept])
try:
    (1, 2, 3)[::2]
except NotImplementedError as e:
    print("NotImplementedError", e)
try:
    seq["a":2]
except TypeError as e:
    print("TypeError")
