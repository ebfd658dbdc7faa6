# Positions in long texts: indexing, slicing and the methods that take or give character
# positions, over pure ASCII text and over text with wider characters before, inside and
# after the part used, so that both the fast word-at-a-time walks and the byte-by-byte
# ones are taken, and every case must agree with counting characters one by one.

ascii = "".join("%04d:" % i for i in range(60))  # 300 characters
texts = [
    ascii,
    "é" + ascii,                  # one wide character first: every position shifts
    ascii[:150] + "€" + ascii[150:],  # one in the middle
    ascii + "😀",                 # one at the very end
    "ñ" * 40 + ascii + "ü" * 40,  # wide runs at both ends
]


def positions(s):
    out = []
    for i in (0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 149, 150, 151, len(s) - 2, len(s) - 1):
        out.append(s[i])
    for i in (-1, -2, -17, -150, -len(s)):
        out.append(s[i])
    return "".join(out)


def slices(s):
    n = len(s)
    out = [s[5:21], s[16:48], s[100:260], s[-40:-3], s[-300:10], s[150:], s[:151], s[n - 1:], s[3:n + 50], s[200:100]]
    return [len(x) for x in out], out[0], out[2][:12], out[3]


def searches(s):
    found = []
    pos = 0
    while True:
        pos = s.find("5:", pos)
        if pos < 0:
            break
        found.append(pos)
        pos += 2
    return (found[:5], found[-3:], len(found), s.find("0042", 100), s.find("0042", 300), s.rfind("00"),
            s.rfind("00", 0, 137), s.index("0059"), s.rindex("0001", 0, 200), s.count("1"), s.count("1", 33, 290),
            s.count("", 290), s.find("", 33), s.find("€"), s.startswith("0010", 50), s.endswith(":", 0, 204))


for t in texts:
    print(len(t), positions(t))
    print(slices(t))
    print(searches(t))
    parts = t.split(":")
    print(len(parts), parts[0], parts[-2], parts[-1])
    swapped = t.replace("00", "#")
    print(len(swapped), swapped.count("#"), swapped[-20:])
    print(len(t.strip("ñü0")), len(t.center(420)), t.partition("0030")[2][:10])
    print([c for c in t[148:154]], len(list(t)))

try:
    ascii[300]
except IndexError as e:
    print("IndexError", e)
try:
    texts[1][301]
except IndexError as e:
    print("IndexError", e)
print(texts[1][300], texts[3][300], texts[3][-1] == "😀")
