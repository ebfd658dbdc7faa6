# str methods: every method with its edge cases. Positions are characters, not bytes.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

s = "héllo wörld"
print(s.find("l"), s.find("l", 3), s.find("l", -3), s.find("ö"), s.find("z"), s.find(""), s.find("", 4))
print(s.find("lo", 1, 5), s.find("lo", 1, 4), s.find("o", None, None), s.find("l", 5, 2))
print(s.rfind("l"), s.rfind("l", 0, 4), s.rfind(""), s.rfind("ö", -5))
print(s.index("w"), s.rindex("o"))
check(lambda: s.index("x"))
check(lambda: s.rindex("h", 1))
print("aaaa".count("aa"), "abcabc".count("a", 1), "éé".count(""), "abc".count("", 1, 2), "".count("a"))

print(", ".join(["a", "b", "c"]), "-".join(("x",)), repr("-".join([])), ".".join("abc"), "".join(["é", "è"]))
print("+".join(w for w in ["p", "q"]))
# join has one message of its own for every wrong item.
check(lambda: ",".join(["a", 1]))
check(lambda: ",".join([b"a"]))

print("  a b\t\nc  ".split(), "  a  b  c  ".split(None, 1), "  a  b  ".split(None, 0), "".split())
print("a,b,,c".split(","), "a,b,c".split(",", 1), ",a,".split(","), "a<>b<>".split("<>"), "".split(","))
print("a,b,c".split(",", -1), "a b".split(" ", 0))
check(lambda: "a".split(""))
print("a,b,c".rsplit(",", 1), "a,b,c".rsplit(","), " a b ".rsplit(), "a,b,c".rsplit(",", 0))
print("a\nb\r\nc\rd".splitlines(), "a\nb\r\nc\r".splitlines(True), "a\n\nb\n".splitlines(), "".splitlines())
print("x\ny".splitlines(keepends=True))

print("hello".startswith("he"), "hello".startswith("ll", 2), "hello".startswith(("x", "h")), "he".startswith("hello"))
print("hello".endswith("lo"), "hello".endswith("ell", 0, 4), "hello".endswith(("x", "y")), "héllo".endswith("llo", -3))

print(repr(" \t\n x y \r\x0b\x0c".strip()), "xxhixx".strip("x"), "  hi ".strip(None), repr("    ".strip()))
print("éaè".strip("èé"), "  a  ".lstrip(), "  a  ".rstrip(), "abcccc".rstrip("c"), "abc".lstrip("cba"))

print("aaa".replace("a", "bb"), "aaa".replace("a", "b", 2), "aaa".replace("a", "b", -1), "aaa".replace("a", "b", 0))
print("abc".replace("x", "y"), "a--b--c".replace("--", "-"), "abc".replace("", "-"), "abc".replace("", "-", 2))
print("éè".replace("", "."), "".replace("", "x"), "aXbXc".replace("X", ""))

print("a=b=c".partition("="), "abc".partition("="), "a=b=c".rpartition("="), "abc".rpartition("="))
check(lambda: "a".partition(""))

print(repr("ab".center(5)), repr("abc".center(6)), repr("abc".center(2)), repr("é".center(3)), repr("".center(3)))

# Case changes and character classes are ASCII only.
print("AbC É".lower(), "aBc é".upper())
print(" \t\n".isspace(), "".isspace(), "abcXYZ".isalpha(), "ab1".isalpha(), "é".isalpha())
print("0123".isdigit(), "12a".isdigit(), "AB1 ".isupper(), "12".isupper(), "abC".islower(), "a1b".islower())

print("hé".encode(), "ab".encode("utf-8"), "ab".encode("utf-8", "strict"), "".encode())

# Methods that change nothing give the text itself.
t = "some text"
print(t.strip() is t, t.replace("z", "y") is t)
