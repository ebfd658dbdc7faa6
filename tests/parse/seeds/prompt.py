@a.b(c)
async def f(*, a=1, **k) -> int:
    async with a as (b, c): await d
    return [*x, *y], {**z}
lambda *a, b: (yield)
