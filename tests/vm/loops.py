# for/while with else, break and continue, and break/continue leaving try/finally and
# with blocks: every finally runs once, in order, before the loop goes on.

for x in []:
    print("never")
else:
    print("empty for: else runs")

for x in [1, 2, 3]:
    if x == 2:
        break
else:
    print("not printed: break skips else")
print("broke at", x)

n = 0
while n < 3:
    n += 1
else:
    print("while else after", n)

for i in range(3):
    for j in range(3):
        if j == 1:
            continue
        if i == 2:
            break
        print("pair", i, j)

for i in range(5):
    try:
        if i == 2:
            break
        print("try", i)
    finally:
        print("finally", i)
print("after break through finally")

for i in range(3):
    try:
        if i == 1:
            continue
        print("body", i)
    finally:
        print("finally before continue", i)

# break through two finally blocks: inner first, then outer
for i in range(3):
    try:
        try:
            break
        finally:
            print("inner finally")
    finally:
        print("outer finally")
print("i is", i)


# a while loop whose test is only checked at the bottom
k = 10
while k:
    k -= 3
    if k < 0:
        break
print("k", k)

# break inside an except handler inside a loop
for i in range(3):
    try:
        raise ValueError(i)
    except ValueError as e:
        print("caught", e)
        if i == 1:
            break
try:
    print(e)
except NameError:
    print("e is unbound after the handler")

# a finally inside the loop body that itself breaks
for i in range(3):
    try:
        print("try", i)
    finally:
        if i == 1:
            break
print("stopped at", i)
