# Zero padding of a float goes into its integer digits, so that grouping runs on through it.
# The padded width is reached in long steps: a huge width ends at once, in MemoryError,
# instead of first counting every character it would take.
specs = ("0{}.1f", "0{},.1f", "0{}_.1f", "+0{},.2f", "0{},.0f", "0{},.1%", "0{},.2e")
widths = (1, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17)
for spec in specs:
    print(spec, [("{:" + spec.format(width) + "}").format(-1234.5) for width in widths])
print(len("{:0300,.1f}".format(2.5)), len("%0300.3f" % 2.5))

for spec in ("{:0999999999.2f}", "{:0999999999,.1f}", "{:+02147483647_.1e}", "{:0999999999%}"):
    try:
        print(len(spec.format(1.5)))
    except MemoryError:
        print(spec, "MemoryError")
try:
    print(len("%0999999999f" % 1.5))
except MemoryError:
    print("%f MemoryError")
