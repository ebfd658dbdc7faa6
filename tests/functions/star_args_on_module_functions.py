# A call of a module's function with * or ** arguments once passed the empty self of the
# method load as a first argument (os.getenv('x', **{}) crashed); also a method, for contrast.
import json
import os


class C:
    def f(self, *a, **k):
        return a, k


print(json.dumps(*[[1, 2]], **{"separators": (",", ":")}))
print(json.dumps(*[1]), json.dumps(1, **{}))
print(os.getenv("QUILLON_NO_SUCH_KEY", **{}), os.getenv(*["QUILLON_NO_SUCH_KEY", "default"]))
print(C().f(*[1], **{"x": 2}), C().f())
