# str errors: the messages of bad arguments and mixed types (this system's own texts).

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

check(lambda: "abc".find(b"a"))
check(lambda: "abc".find(1))
check(lambda: "abc".find("a", "x"))
check(lambda: "abc".count(None))
check(lambda: "a".replace("a", b"b"))
check(lambda: "a".split(1))
check(lambda: "a".startswith((1,)))
check(lambda: "a".strip(1))
check(lambda: "a".center("x"))
check(lambda: "a b".rsplit(None, 1))
check(lambda: "a".rpartition(""))
check(lambda: "a".join(5))
check(lambda: "a".find())
check(lambda: "a".lower(1))
check(lambda: str(1, 2, 3, 4))
check(lambda: str(b"\xff", "utf-8"))
check(lambda: str(1, "utf-8"))
check(lambda: b"\xff".decode())
check(lambda: "x".splitlines(1, keepends=1))
