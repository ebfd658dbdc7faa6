# Every statement form once, for the shape of its tree.
import a.b as c, d
from .. import (e, f as g)
from h import *


@deco
@mod.deco(1, k=2)
def func(p, q: int = 1, *args, r, **kw) -> None:
    global z
    assert p, "message"
    yield q
    return


async def coro():
    await x
    async with m as n:
        pass
    async for i in j:
        pass


class K(Base, metaclass=Meta):
    attr: int = 0

    def method(self):
        nonlocal w
        raise ValueError from err


try:
    del s[1:2, ::3]
except (TypeError, ValueError) as exc:
    pass
except:
    pass
else:
    pass
finally:
    pass

with open(p) as fp, lock:
    while (n := n - 1):
        continue
    else:
        break

for i, *rest in pairs:
    t = lambda u, *v, w=1, **x: u
    l = [y for y in rest if y for z in y]
    d = {key: value for key, value in items}
    m = {"k": 0, 1: 2}
    f(*a, **b, c=d)
    a = b = c
    a[i] @= x
