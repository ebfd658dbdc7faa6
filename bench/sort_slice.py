# Lists: sorting numbers, strings and keyed records in place, then taking lists apart and
# putting them together again with slices of every kind (copies, steps, reversal,
# assignment that grows and shrinks, deletion). Equal keys only ever belong to equal
# items, so the unstable sort gives the same result as a stable one. The inputs are in
# no particular order: with its last item as the pivot, the sort is quadratic on input
# that is already in order.


# A full-period generator whose products stay small integers.
def numbers(n, seed):
    out = []
    for i in range(n):
        seed = (seed * 1021 + 12345) % 1048576
        out.append(seed >> 2)
    return out


def sorting(rounds):
    check = 0
    for r in range(rounds):
        a = numbers(250, r)
        a.sort()
        check = (check + a[0] + a[-1] + a[125]) % 1000003
        b = numbers(250, r + 1000)
        b.sort(reverse=True)
        check = (check + b[10]) % 1000003
        words = [str(v) for v in b[:60]]
        words.sort()
        check = (check + len(words[0]) + int(words[-1])) % 1000003
        pairs = [(v % 97, v) for v in a[::-2]]
        pairs.sort(key=lambda p: p[1] % 1013 * 1000000 + p[1])
        check = (check + pairs[0][0] + pairs[-1][1]) % 1000003
    return check


def slicing(rounds):
    base = list(range(300))
    check = 0
    for r in range(rounds):
        a = base[:]
        b = a[::3] + a[1::3]
        c = b[::-1]
        a[60:120] = c[:30]
        del a[:10]
        a[5:5] = b[r % 100:r % 100 + 20]
        d = a[-150:-20:2]
        check = (check + len(a) + sum(d) + c[7] + a[123]) % 1000003
        for i in range(0, len(a) - 50, 50):
            chunk = a[i:i + 50]
            check = (check + chunk[0] - chunk[-1] + len(chunk[::7])) % 1000003
    return check


print(sorting(400), slicing(4000))
