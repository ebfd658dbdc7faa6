#!/usr/bin/env python3
"""Builds the interned-string tables from the firmware's sources.

Every KS_QSTR_<name> named in the sources becomes a build-time string. The static pool
comes first, in a fixed order that precompiled files rely on; every other name goes to the
main pool, sorted by bytes so that lookups can bisect. Writes two headers:
  qstrdefs.generated.h  the KS_QSTR_<name> numbers (included everywhere)
  qstrpool.generated.h  the two pools' bytes, hashes and lengths (included by qstr.cpp)
A header is rewritten only when its text changes, so a new name elsewhere recompiles
only what must be recompiled.
"""
import argparse
import os
import re
import sys

# Numbers 0 and 1 are the null name and the empty string; the rest follow in this order.
STATIC_POOL = [
    '__dir__',
    '\n',
    ' ',
    '*',
    '/',
    '<module>',
    '_',
    '__call__',
    '__class__',
    '__delitem__',
    '__enter__',
    '__exit__',
    '__getattr__',
    '__getitem__',
    '__hash__',
    '__init__',
    '__int__',
    '__iter__',
    '__len__',
    '__main__',
    '__module__',
    '__name__',
    '__new__',
    '__next__',
    '__qualname__',
    '__repr__',
    '__setitem__',
    '__str__',
    'ArithmeticError',
    'AssertionError',
    'AttributeError',
    'BaseException',
    'EOFError',
    'Ellipsis',
    'Exception',
    'GeneratorExit',
    'ImportError',
    'IndentationError',
    'IndexError',
    'KeyError',
    'KeyboardInterrupt',
    'LookupError',
    'MemoryError',
    'NameError',
    'NoneType',
    'NotImplementedError',
    'OSError',
    'OverflowError',
    'RuntimeError',
    'StopIteration',
    'SyntaxError',
    'SystemExit',
    'TypeError',
    'ValueError',
    'ZeroDivisionError',
    'abs',
    'all',
    'any',
    'append',
    'args',
    'bool',
    'builtins',
    'bytearray',
    'bytecode',
    'bytes',
    'callable',
    'chr',
    'classmethod',
    'clear',
    'close',
    'const',
    'copy',
    'count',
    'dict',
    'dir',
    'divmod',
    'end',
    'endswith',
    'eval',
    'exec',
    'extend',
    'find',
    'format',
    'from_bytes',
    'get',
    'getattr',
    'globals',
    'hasattr',
    'hash',
    'id',
    'index',
    'insert',
    'int',
    'isalpha',
    'isdigit',
    'isinstance',
    'islower',
    'isspace',
    'issubclass',
    'isupper',
    'items',
    'iter',
    'join',
    'key',
    'keys',
    'len',
    'list',
    'little',
    'locals',
    'lower',
    'lstrip',
    'main',
    'map',
    'kestrel',
    'next',
    'object',
    'open',
    'ord',
    'pop',
    'popitem',
    'pow',
    'print',
    'range',
    'read',
    'readinto',
    'readline',
    'remove',
    'replace',
    'repr',
    'reverse',
    'rfind',
    'rindex',
    'round',
    'rsplit',
    'rstrip',
    'self',
    'send',
    'sep',
    'set',
    'setattr',
    'setdefault',
    'sort',
    'sorted',
    'split',
    'start',
    'startswith',
    'staticmethod',
    'step',
    'stop',
    'str',
    'strip',
    'sum',
    'super',
    'throw',
    'to_bytes',
    'tuple',
    'type',
    'update',
    'upper',
    'utf-8',
    'value',
    'values',
    'write',
    'zip',
    '<dictcomp>',
    '<genexpr>',
    '<lambda>',
    '<listcomp>',
    '<setcomp>',
    '__abs__',
    '__add__',
    '__and__',
    '__bool__',
    '__complex__',
    '__contains__',
    '__delete__',
    '__divmod__',
    '__eq__',
    '__float__',
    '__floordiv__',
    '__ge__',
    '__get__',
    '__gt__',
    '__iadd__',
    '__invert__',
    '__isub__',
    '__le__',
    '__lshift__',
    '__lt__',
    '__matmul__',
    '__mod__',
    '__mul__',
    '__ne__',
    '__neg__',
    '__or__',
    '__pos__',
    '__pow__',
    '__radd__',
    '__rand__',
    '__rfloordiv__',
    '__rlshift__',
    '__rmatmul__',
    '__rmod__',
    '__rmul__',
    '__ror__',
    '__rpow__',
    '__rrshift__',
    '__rshift__',
    '__rsub__',
    '__rtruediv__',
    '__rxor__',
    '__set__',
    '__sub__',
    '__truediv__',
    '__xor__',
]

# Characters that cannot appear in an identifier, and the words that stand for them.
ESCAPES = {
    " ": "space", "*": "star", "/": "slash", "<": "lt", ">": "gt", "%": "percent",
    "#": "hash", "-": "hyphen", ".": "dot", ":": "colon", "{": "brace_open",
    "}": "brace_close",
}
UNESCAPES = {v: k for k, v in ESCAPES.items()}

MAX_LEN = 255


def escape(text):
    """The identifier suffix of KS_QSTR_<suffix> for a string."""
    out = []
    for ch in text:
        if ch.isalnum() or ch == "_":
            out.append(ch)
        elif ch in ESCAPES:
            out.append("_" + ESCAPES[ch] + "_")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("_0x%02x_" % ord(ch))
        else:
            raise ValueError("no escape word for %r" % ch)
    return "".join(out)


ESCAPE_WORD = re.compile(r"_(0x[0-9a-f]{2}|" + "|".join(sorted(UNESCAPES, key=len, reverse=True)) + r")_")


def unescape(name):
    """The string a KS_QSTR_<name> stands for."""
    def repl(m):
        word = m.group(1)
        return chr(int(word[2:], 16)) if word.startswith("0x") else UNESCAPES[word]
    return ESCAPE_WORD.sub(repl, name)


def qstr_hash(data):
    h = 5381
    for b in data:
        h = ((h * 33) ^ b) & 0xFFFFFFFF
    return (h & 0xFF) or 1


def c_string(data):
    out = []
    for b in data:
        c = chr(b)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


NAME = re.compile(rb"\bKS_QSTR_([A-Za-z0-9_]*)")


def collect(paths):
    names = set()
    for path in paths:
        try:
            with open(path, "rb") as fh:
                data = fh.read()
        except OSError:
            continue
        for m in NAME.finditer(data):
            names.add(m.group(1).decode())
    return names


def write_if_changed(path, text):
    try:
        with open(path) as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as fh:
        fh.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("sources", nargs="*")
    args = ap.parse_args()

    static_names = {escape(s): s for s in STATIC_POOL}
    used = collect(args.sources)
    main_texts = set()
    for name in used:
        if name == "" or name in static_names:
            continue
        text = unescape(name)
        if escape(text) != name:
            sys.exit("makeqstrdata: KS_QSTR_%s is not written in the canonical form" % name)
        if len(text.encode()) > MAX_LEN:
            sys.exit("makeqstrdata: KS_QSTR_%s is longer than %d bytes" % (name, MAX_LEN))
        if text not in STATIC_POOL:
            main_texts.add(text)
    main_pool = sorted(main_texts, key=lambda t: t.encode())

    numbers = ["    KS_QSTRnull = 0,", "    KS_QSTR_ = 1,"]
    for i, text in enumerate(STATIC_POOL):
        numbers.append("    KS_QSTR_%s = %d," % (escape(text), i + 2))
    numbers.append("    KS_QSTRnumber_of_static = %d," % (len(STATIC_POOL) + 2))
    for i, text in enumerate(main_pool):
        numbers.append("    KS_QSTR_%s = %d," % (escape(text), len(STATIC_POOL) + 2 + i))
    numbers.append("    KS_QSTRnumber_of = %d," % (len(STATIC_POOL) + 2 + len(main_pool)))
    defs = ("// Generated by py/makeqstrdata.py from the sources' KS_QSTR_ names.\n"
            "#pragma once\n\nenum : unsigned {\n" + "\n".join(numbers) + "\n};\n")

    def pool(prefix, texts, null_first=False):
        lines = []
        data = [t.encode() for t in texts]
        hashes = [qstr_hash(d) for d in data]
        if null_first:
            hashes[0] = 0  # number 0 is the null qstr: empty text, hash 0, length 0
        # constexpr: qstr.cpp derives lookup indexes from the texts at compile time.
        lines.append("static constexpr const char *const %s_strings[] = {" % prefix)
        lines += ["    %s," % c_string(d) for d in data]
        lines.append("};")
        lines.append("static constexpr qstr_hash_t %s_hashes[] = {" % prefix)
        lines += ["    %d," % h for h in hashes]
        lines.append("};")
        lines.append("static constexpr qstr_len_t %s_lengths[] = {" % prefix)
        lines += ["    %d," % len(d) for d in data]
        lines.append("};")
        return lines

    static_all = ["", ""] + STATIC_POOL
    body = ["// Generated by py/makeqstrdata.py: the build-time pools' contents.", "#pragma once", ""]
    body += pool("qstr_static", static_all, null_first=True)
    body += pool("qstr_main", main_pool or [""])
    body.append("static const unsigned qstr_main_count = %d;" % len(main_pool))
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "qstrdefs.generated.h"), defs)
    write_if_changed(os.path.join(args.out, "qstrpool.generated.h"), "\n".join(body) + "\n")


if __name__ == "__main__":
    main()
