# Indentation, keywords, operators and numbers.
def area(r, *, pi=3.14159):
    if r <= 0:  # nothing to measure
        return 0
    elif r > 1e3:
	return None
    return pi * r ** 2

class Grid:
    cells = [0x1F, 0o17, 0b101, 1_000, .5, 2j]

    async def walk(self, dx: int) -> None:
        self.x += dx; self.y //= 2
        total = (self.x +
                 self.y)
        assert total != ... and not __debug__, "odd"
