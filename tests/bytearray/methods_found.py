# The bytes methods of a bytearray gave bytes pieces, bytes.join refused bytearray pieces, and
# split's pieces were copied from the middle of a snapshot that nothing held by its head, so
# a collection could free it while the pieces were being made.
print(b"x".join([bytearray(b"y"), b"z"]), bytearray(b"-").join([b"a", bytearray(b"b"), memoryview(b"c")]))
try:
    b"".join([b"a", "b"])
except TypeError as e:  # the message is our own
    print("TypeError", e)

ba = bytearray(b" a b ")
for name, result in [
    ("split", ba.split()), ("rsplit", ba.rsplit(b" ")), ("splitlines", bytearray(b"a\nb").splitlines()),
    ("partition", ba.partition(b"a")), ("rpartition", ba.rpartition(b"z")),
    ("strip", ba.strip()), ("lstrip", ba.lstrip()), ("rstrip", ba.rstrip(b" ")),
    ("upper", ba.upper()), ("lower", bytearray(b"AB").lower()), ("center", ba.center(9)),
    ("replace", ba.replace(b"a", b"c")), ("replace none", ba.replace(b"q", b"c")),
    ("join", bytearray(b",").join([b"1", b"2"])),
]:
    print(name, result)

# A result is a new object even when nothing changed; bytes results stay bytes.
print(ba.strip(b"q") is ba, ba.strip(b"q") == ba, b" a ".strip(), b"a".partition(b"a"))


class Packet(bytearray):
    pass


print(type(Packet(b"a,b").split(b",")[0]).__name__, Packet(b"ab").upper())

bad = 0
for i in range(100):
    pieces = bytearray(b"ab," * 300).split(b",")
    if len(pieces) != 301 or any(p != b"ab" for p in pieces[:-1]) or pieces[-1] != b"":
        bad += 1
print("split corrupted", bad, "times")
