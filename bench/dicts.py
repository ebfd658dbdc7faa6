# Dictionaries: words made at run time counted and looked up, then integer keys put in and
# taken out again as a sliding window.
def count_words(n):
    counts = {}
    for i in range(n):
        key = "w" + str(i % 1000)
        counts[key] = counts.get(key, 0) + 1
    total = 0
    for i in range(0, 1000, 3):
        total += counts["w" + str(i)]
    return len(counts), total


def window(n, width):
    d = {}
    for i in range(n):
        d[i * 7 % 10007] = i
        if i >= width:
            del d[(i - width) * 7 % 10007]
    s = 0
    for k in d:
        s += k + d[k]
    return len(d), s


words, hits = count_words(100000)
size, s = window(200000, 500)
print(words, hits, size, s)
