# exit: 1
# An uncaught exception names every frame it left, the outermost first, each with the
# line of its failing instruction; the finally that re-raises adds no second entry.
def level3():
    x = 1
    return x // 0


def level2():
    return level3()


def level1():
    try:
        return level2()
    finally:
        print("cleanup in level1")


print("start")
level1()
