# Permutations built recursively from slices and concatenated lists, then folded into a
# checksum.
def permutations(items):
    if len(items) <= 1:
        return [items]
    out = []
    for i in range(len(items)):
        rest = items[:i] + items[i + 1:]
        for p in permutations(rest):
            out.append(items[i:i + 1] + p)
    return out


total = 0
for round_ in range(400):
    perms = permutations(list(range(round_, round_ + 5)))
    for p in perms:
        total = (total * 31 + p[0] * 8 + p[-1] + p[3]) % 1000003
print(len(perms), total)
