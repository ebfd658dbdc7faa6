# A small text-processing program: normalise lines, count words, and print a report with
# both formatting languages.

TEXT = """  The quick brown fox -- jumps over the lazy dog.
THE DOG, sleeping; never noticed the fox!\r
\tAnd the fox ran on...  """

PUNCTUATION = ".,;:!-"


def words_of(line):
    out = []
    for raw in line.lower().split():
        w = raw.strip(PUNCTUATION)
        if w:
            out.append(w)
    return out


counts = {}
order = []
n = 0
for line in TEXT.splitlines():
    n += 1
    ws = words_of(line)
    print("%2d| %-40.40s|%3d words" % (n, line.strip(), len(ws)))
    for w in ws:
        if w in counts:
            counts[w] += 1
        else:
            counts[w] = 1
            order.append(w)

print("{:-^30}".format(" report "))
for w in order:
    if counts[w] > 1:
        print("{:>8} {:<3d} {}".format(w, counts[w], "*" * counts[w]))
longest = ""
for w in order:
    if len(w) > len(longest):
        longest = w
print("longest: %r (%d letters), first: %s" % (longest, len(longest), order[0].upper()))
first = []
for w in order:
    if len(first) < 5:
        first.append(w)
print(" | ".join(w.center(7) for w in first))
print("title:", " ".join(w.replace(w[0], w[0].upper(), 1) for w in first))
print("csv:", ",".join(order).replace(",the,", ",THE,").count(","), "commas")
print("fox at", TEXT.find("fox"), "and", TEXT.rfind("fox"), TEXT.count("the"), TEXT.lower().count("the"))
