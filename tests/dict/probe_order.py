# Slot placement, probing, tombstones and growth decide the order of iteration. A model of
# the table (linear probing from hash % capacity, the first tombstone reused, a removed key's
# slot left empty when the next one is, growth only when full) must agree with dicts and
# sets of small integers through a long run of insertions and deletions, and keys that only
# compare equal (1, 1.0, True; a heap str and an interned one; a str subclass) still meet.
SIZES = [0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389, 521]
EMPTY = None
TOMB = "tomb"


class Model:
    def __init__(self):
        self.table = []

    def start(self, key):
        return (key & 0xFFFFFFFF) % len(self.table)

    def grow(self):
        old = self.table
        self.table = [EMPTY] * [s for s in SIZES if s >= len(old) + 1][0]
        for key in old:
            if key is not EMPTY and key is not TOMB:
                pos = self.start(key)
                while self.table[pos] is not EMPTY:
                    pos = (pos + 1) % len(self.table)
                self.table[pos] = key

    def add(self, key):
        while True:
            if not self.table:
                self.grow()
                continue
            pos = first = self.start(key)
            avail = None
            while True:
                slot = self.table[pos]
                if slot is EMPTY:
                    self.table[pos if avail is None else avail] = key
                    return
                if slot is TOMB:
                    if avail is None:
                        avail = pos
                elif slot == key:
                    return
                pos = (pos + 1) % len(self.table)
                if pos == first:
                    break
            if avail is not None:
                self.table[avail] = key
                return
            self.grow()

    def remove(self, key):
        if not self.table:
            return
        pos = first = self.start(key)
        while self.table[pos] is not EMPTY:
            if self.table[pos] == key and self.table[pos] is not TOMB:
                after = self.table[(pos + 1) % len(self.table)]
                self.table[pos] = EMPTY if after is EMPTY else TOMB
                return
            pos = (pos + 1) % len(self.table)
            if pos == first:
                return

    def order(self):
        return [k for k in self.table if k is not EMPTY and k is not TOMB]


d, s, model = {}, set(), Model()
seed, agree = 12345, True
for step in range(3000):
    seed = (seed * 1103515245 + 12345) % 2147483648
    key = (seed >> 8) % 300 - 40
    if (seed >> 4) % 3 == 0:
        d.pop(key, None)
        s.discard(key)
        model.remove(key)
    else:
        d[key] = step
        s.add(key)
        model.add(key)
    if step % 97 == 0 or step > 2900:
        agree = agree and list(d) == model.order() and list(s) == model.order()
print(agree, len(d), len(s))

# keys equal across types and representations
d = {1: "int"}
d[1.0] = "float"
d[True] = "bool"
print(d, len(d))
heap = "".join(["ab", "cd"])
d = {"abcd": 1, 7: 2}
print(d[heap], heap in d, "abce" in d, d.get("abc" + "d"))
d[heap] = 3
print(d, len(d))
s = {"x" + str(i) for i in range(50)}
print(("x" + str(49)) in s, "x50" in s, len(s))


class Loose(str):
    def __eq__(self, other):
        return self.lower() == other.lower()

    def __hash__(self):
        return hash(self.lower())


d = {"key": 1}
print(d.get(Loose("key")), {Loose("a"), "a"} == {"a"})
