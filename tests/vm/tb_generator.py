# exit: 1
# A traceback through a generator and a long function: the line comes from the line table
# even after a gap of hundreds of lines inside one function.
def gen():
    yield 1
    raise KeyError("in generator")


def far():
    a = 1
    #
    b = 2
    return [x for x in gen()]


for v in far():
    print(v)
