# exit: 1
# A compile error stops the whole module before anything runs; the traceback names the
# line and the function in which it was found.
print('never printed')


def outer():
    def inner():
        x = 1
        return x
    nonlocal missing
