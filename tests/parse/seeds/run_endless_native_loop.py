# A native loop over an iterator that never ends: ends when interrupted.
class Endless:
    def __iter__(self):
        return self

    def __next__(self):
        return 0


any(Endless())
