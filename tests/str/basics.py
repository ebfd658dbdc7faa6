# str: length and indexing by characters, iteration, the operators, hashing and repr.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

s = "héllo wörld"
print(len(s), len(""), len("€"))
print(s[0], s[1], s[-1], s[-5], s[10])
check(lambda: s[11])
check(lambda: s[-12])
check(lambda: ""[0])
# (The type name in this message is not quoted.)
check(lambda: s["1"])
check(lambda: s[1.0])
print(s[True], s[False])

# Iteration yields one-character strings.
for c in "aé€":
    print(c, len(c))
print([c for c in "abc"], [c for c in ""])

# Operators.
print("ab" + "cd", "ab" * 3, 3 * "ab", "ab" * 0, "ab" * -1, repr("" + ""))
x = "x"
x += "y"
x *= 2
print(x)
print("abc" < "abd", "ab" < "abc", "b" > "abc", "abc" <= "abc", "a" >= "b")
print("é" > "z", "" < "a")
print("ell" in "hello", "" in "abc", "xyz" in "hello", "lo" not in "hello")
print("abc" == "abc", "abc" != "abd", "a" == b"a")
# The messages of these errors are this system's own.
check(lambda: "a" + 1)
check(lambda: 1 in "abc")
check(lambda: "a" < 1)
check(lambda: "a" * "b")

# Equal texts hash alike, however they were made.
print(hash("abc") == hash("ab" + "c"), hash("") == hash("" * 5))
d = {"key": 1}
print(d["k" + "ey"])

# Truth.
print(bool(""), bool("0"), not "", not " ")

# str() and repr().
print(str(), str("x"), str(12), str(-3), str(None), str(True), str(b"ab"))
print(repr("it's"), repr('say "hi"'), repr("both ' and \""), repr("\\"))
print(repr("\n\r\t\x00\x1f\x7f"), repr("\xa0\xad\xe9"), repr("\u2028\u200b\u2010"))
print(repr("\uffff"), repr("\U0001ffff"), repr("😀"))
