# Native recursion had no stack check in some places, and the board crashed: equality of
# self-containing or deeply nested dicts (also OrderedDict), the hash of deeply nested
# frozensets. Each now ends in RuntimeError; the interpreter carries on afterwards.
from collections import OrderedDict


def deep(make, n):
    x = make()
    for i in range(n):
        x = make(x)
    return x


def outcome(f):
    try:
        return repr(f())
    except RuntimeError as e:
        return "RuntimeError: %s" % e


def self_containing(kind):
    d = kind()
    d["x"] = d
    return d


def nested_dict(inner=None):
    return {} if inner is None else {"x": inner}


def nested_frozenset(inner=None):
    return frozenset() if inner is None else frozenset([inner])


def nested_frozenset_hash():
    # building hashes each level already, so the limit may be met while building
    return hash(deep(nested_frozenset, 3000)) is not None


a, b = self_containing(dict), self_containing(dict)
c, d = self_containing(OrderedDict), self_containing(OrderedDict)
for name, f in [
    ("dict", lambda: a == b),
    ("dict !=", lambda: a != b),
    ("dict itself", lambda: a == a),
    ("OrderedDict", lambda: c == d),
    ("dict in list", lambda: [a] == [b]),
    ("nested dicts", lambda: deep(nested_dict, 1000) == deep(nested_dict, 1000)),
    ("nested frozensets", nested_frozenset_hash),
    ("shallow frozensets", lambda: hash(deep(nested_frozenset, 20)) == hash(deep(nested_frozenset, 20))),
]:
    print(name, outcome(f))
print("still running", {1: {2: 3}} == {1: {2: 3}})
