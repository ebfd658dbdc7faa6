# Strings: building text by concatenation, join and both formatting languages, then
# taking it apart with split, find, replace, strip and case changes.
def build(n):
    parts = [("%05d:%s" % (i, "x" * (i % 7))) for i in range(n)]
    text = ",".join(parts)
    line = ""
    for i in range(n // 10):
        line += "{:>4}|".format(i % 97)
    return text, line


def take_apart(text, line):
    total = 0
    for field in text.split(","):
        key, value = field.split(":")
        total += int(key) + len(value)
    cells = line.split("|")
    total += len(cells) + line.count("  ")
    pos = 0
    hits = 0
    while True:
        pos = text.find("xxx", pos)
        if pos < 0:
            break
        hits += 1
        pos += 3
    swapped = text.replace("xx", "Y").upper().lower()
    return total, hits, len(swapped), swapped.strip("0").count("y")


best = None
for round_ in range(1500):
    text, line = build(300)
    result = take_apart(text, line)
    best = result if best is None else max(best, result)
print(best, len(text), len(line))
