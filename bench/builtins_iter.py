# Built-in functions and iterators in the way programs combine them: enumerate, zip, map,
# filter and reversed feeding comprehensions, sorted with and without keys, min/max/sum
# with keys and defaults, and any/all over generators. Integers stay small, so the result
# is the same under any Python. No input is sorted already: the sort takes its last item
# as the pivot, which is quadratic on ordered input.


def records(n, seed):
    out = []
    for i in range(n):
        seed = (seed * 1103 + 4127) % 65536
        out.append((seed % 101, seed % 7, i))
    return out


def round_trip(rows):
    total = 0
    for i, (a, b, c) in enumerate(rows):
        total += i * a - b + c
    pairs = [x * y for x, y in zip(range(len(rows)), reversed(range(len(rows))))]
    total += sum(pairs) % 1000
    evens = list(filter(lambda r: r[0] % 2 == 0, rows))
    total += len(evens)
    keys = list(map(lambda r: r[0] * 10 + r[1], rows))
    total += max(keys) - min(keys)
    return total


def ordering(rows):
    by_key = sorted(rows, key=lambda r: (r[1], r[0], r[2]))
    plain = sorted(r[0] for r in rows)
    backwards = sorted((r[2] * 37 % 101 for r in rows), reverse=True)
    best = max(rows, key=lambda r: r[0] - r[1])
    least = min(rows, key=lambda r: (r[1], -r[0]))
    return by_key[0][2] + by_key[-1][2] + plain[len(plain) // 2] + backwards[3] + best[2] + least[2]


def predicates(rows):
    count = 0
    for k in range(7):
        if any(r[1] == k for r in rows):
            count += 1
        if all(r[0] >= 0 for r in rows):
            count += 2
    return count + max((r[0] for r in rows if r[0] > 200), default=-1)


def main():
    check = 0
    for r in range(150):
        rows = records(120, r)
        check = (check + round_trip(rows) + ordering(rows) + predicates(rows)) % 1000003
    print(check)


main()
