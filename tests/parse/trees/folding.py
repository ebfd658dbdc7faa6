"""A docstring: nothing to run in a module."""
_PRIVATE = const(40 + 2)
PUBLIC = const(_PRIVATE * 2)
TUPLE = const((1, 'two', 3.5))
answer = _PRIVATE
doubled = PUBLIC - 1
attribute = obj.PUBLIC
constants = 1, 2.5, None, ..., b'bytes', (), (1,)
mixed = (a, 1), [1, 2], {1: 2}
masked = 0xF0 | 0x0F ^ 0b1010 & 7
negated = -(3 - 5), +7, ~0
shortcut = a or False or b, c and True and d, 0 or x, not None
kept = 1 // 0, 1 % 0, 2.5 // 0, ~2.5, 1 + a, a + 1 + 2
