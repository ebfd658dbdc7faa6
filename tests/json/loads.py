# json.loads: values, white space, the tolerant token rules (commas and colons only
# separate tokens, brackets are not matched), \u escapes and the errors. Unlike python3,
# the parser checks tokens rather than grammar, and every syntax error is one ValueError.
import json


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


CASES = [
    ("scalars", ['0', '-12', '123456789012345678901234567890', '1.5', '-2e3', 'true', 'false', 'null', '""']),
    ("containers", [' [1, {"b": false}] ', '{"a": {"b": [[], {}]}}', '[[[[1]]]]']),
    ("duplicate key", ['{"a": 1, "a": 2}']),
    ("white space", ['\t\r\n 7 \n\t\v\f']),
    ("bytes input", [b'[1, "x"]', bytearray(b'{"k": null}')]),
    # No grammar: commas are optional and brackets close whatever is open.
    ("tolerant", ['[1 2]', '[1, 2}', '{"a" 1}', '[,,1,,]']),
    ("escapes", [r'"\"\\\/\b\f\n\r\t"', r'"\u00e9"', r'"\u20AC"', r'"a\qb"']),
    # A high surrogate followed by a \u low surrogate is one character.
    ("surrogate pair", [r'"\ud83d\ude00"', r'"x\uD834\uDD1Ey"']),
    ("utf-8 text", ['"é€😀"']),
    ("bad escape", [r'"\uZZZZ"', r'"\u12"', r'"\u00g0"', r'"\u']),
    ("syntax errors", ['', ' ', '[1', '1 2', '{"a": 1', ']', 'tru', 'nul', 'x', '"abc', '[1]]', '{[]: 1}', '"\x00"']),
    ("number errors", ['1.2.3', '--1', '1e', '-']),
    ("bad utf-8", [b'"\xff"']),
]
for name, texts in CASES:
    print(name, [attempt(lambda: json.loads(t)) for t in texts])

print("malformed pairs", json.loads('{"x": {"a"}, "y"}'))
print("not a buffer", attempt(lambda: json.loads(5)))
print("unicode escapes", json.loads(r'"\u00e9"') == "é", json.loads(r'"\ud83d\ude00"') == "\U0001f600")
