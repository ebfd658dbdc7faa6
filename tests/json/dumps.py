# json.dumps and json.dump: what each type prints as JSON, the separators, keys of other
# types, and the errors. Unlike python3, text other than ASCII stays as its UTF-8 bytes,
# dict entries come in table order, dict subclasses and self-containing lists are refused
# with this system's own messages.
import io
import json


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


CASES = [
    ("scalars", lambda: [json.dumps(v) for v in (None, True, False, 0, -17, 2**70, 1.5, "")]),
    ("nested", lambda: json.dumps({"a": [1, 2.5, None, True]})),
    ("compact", lambda: json.dumps({"a": [1, 2.5, None, True]}, separators=(",", ":"))),
    ("separators as list", lambda: json.dumps([1, {"k": 2}], separators=[" ; ", "="])),
    ("tuple", lambda: (json.dumps((1,)), json.dumps(()), json.dumps([]), json.dumps({}))),
    ("escapes", lambda: json.dumps('a"b\\c\nd\re\tf\x01\x1fé€')),
    ("int key", lambda: json.dumps({1: 2})),
    ("keys of other types", lambda: json.dumps({None: 1, True: 2, 2.5: 3})),
    # A key that is no string is printed as the string of its JSON form, escaped as any
    # string is, so the output always parses.
    ("tuple key", lambda: json.dumps({("a", 1): 2})),
    ("tuple key round trip", lambda: json.loads(json.dumps({("a", 1): 2})) == {'["a", 1]': 2}),
    ("ordered dict", lambda: json.dumps(__import__("collections").OrderedDict([("z", 1), ("a", 2)]))),
    ("bytes", lambda: json.dumps(b"x")),
    ("set", lambda: json.dumps({1})),
    ("bytes key", lambda: json.dumps({(b"x",): 1})),
    ("separators not two", lambda: json.dumps(1, separators=(",",))),
    ("separators not str", lambda: json.dumps(1, separators=(1, 2))),
    ("positional separators", lambda: json.dumps(1, (",", ":"))),
]
for name, f in CASES:
    print(name, attempt(f))

# A list that contains itself ends at the native stack's limit.
loop = [1]
loop.append(loop)
print("self-containing", attempt(lambda: json.dumps(loop)))


class Sub(dict):
    pass


print("dict subclass", attempt(lambda: json.dumps(Sub())))

# dump writes to any stream; what was written before an error stays written.
out = io.StringIO()
json.dump({"x": [1, "two"]}, out, separators=(",", ":"))
print("dump", out.getvalue())
out = io.StringIO()
print("dump error", attempt(lambda: json.dump([1, 2, b"3"], out)), repr(out.getvalue()))
print("dump to no stream", attempt(lambda: json.dump(1, 5)))
b = io.BytesIO()
json.dump([1], b)
print("dump to a binary stream", b.getvalue())
