# Calls that only recurse and raise, 2 ** depth of them: ends when interrupted.
def f():
    try:
        f()
    finally:
        f()


f()
