# A small program: a vector type with its operators and a hierarchy of shapes that use
# it, kept in a scene container that is iterable, sized, indexable and searchable.


class Vec:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y)

    def __mul__(self, k):
        if isinstance(k, Vec):
            return self.x * k.x + self.y * k.y  # the dot product
        return Vec(self.x * k, self.y * k)

    def __rmul__(self, k):
        return self * k

    def __neg__(self):
        return Vec(-self.x, -self.y)

    def __abs__(self):
        return abs(self.x) + abs(self.y)  # the taxicab length

    def __eq__(self, o):
        return isinstance(o, Vec) and self.x == o.x and self.y == o.y

    def __hash__(self):
        return hash((self.x, self.y))

    def __iter__(self):
        yield self.x
        yield self.y

    def __getitem__(self, i):
        return (self.x, self.y)[i]

    def __len__(self):
        return 2

    def __repr__(self):
        return 'Vec(%d, %d)' % (self.x, self.y)


a, b = Vec(1, 2), Vec(3, -4)
print(a + b, a - b, a * 3, 2 * a, a * b, -a, abs(b))
print(a == Vec(1, 2), a != b, a[0], a[1], len(a), [c for c in a])
x, y = b
print(x, y, {a: 'a', Vec(1, 2): 'again'}[a], len({a, Vec(1, 2), b}))
total = Vec(0, 0)
for v in (a, b, a):
    total += v
print(total)


class Shape:
    count = 0

    def __init__(self, origin):
        self.origin = origin
        Shape.count += 1

    def area(self):
        raise NotImplementedError('area of ' + type(self).__name__)

    def moved(self, by):
        clone = object.__new__(type(self))
        clone.__init_from__(self, self.origin + by)
        return clone

    def __init_from__(self, other, origin):
        for name in self.fields():
            setattr(self, name, getattr(other, name))
        self.origin = origin

    def fields(self):
        return ()

    def __lt__(self, other):
        return self.area() < other.area()

    def __repr__(self):
        return '%s@%r area=%d' % (type(self).__name__, self.origin, self.area())


class Rect(Shape):
    def __init__(self, origin, w, h):
        super().__init__(origin)
        self.w, self.h = w, h

    def area(self):
        return self.w * self.h

    def fields(self):
        return ('w', 'h')


class Square(Rect):
    def __init__(self, origin, side):
        super().__init__(origin, side, side)


class Tri(Shape):
    def __init__(self, origin, base, height):
        Shape.__init__(self, origin)
        self.base, self.height = base, height

    def area(self):
        return self.base * self.height // 2

    def fields(self):
        return ('base', 'height')


class Scene:
    """Shapes by position; grows with add()."""

    def __init__(self):
        self.shapes = {}

    def add(self, shape):
        self.shapes[len(self.shapes)] = shape
        return self

    def __len__(self):
        return len(self.shapes)

    def __getitem__(self, i):
        if i < 0:
            i += len(self)
        if not 0 <= i < len(self):
            raise IndexError('scene index')
        return self.shapes[i]

    def __contains__(self, kind):
        return any(isinstance(s, kind) for s in self)

    def smallest_first(self):
        """The shapes ordered by area, by selection through Shape.__lt__."""
        left = dict(self.shapes)
        while left:
            best = None
            for k in left:
                if best is None or left[k] < left[best]:
                    best = k
            yield left.pop(best)


scene = Scene().add(Rect(Vec(0, 0), 3, 4)).add(Square(Vec(1, 1), 2)).add(Tri(Vec(5, 5), 6, 3))
print(len(scene), scene[1], scene[-1], Shape.count)
print(Square in scene, Tri in scene, Vec in scene)
for s in scene.smallest_first():
    print(' ', s)
moved = scene[0].moved(Vec(10, 0))
print(moved, type(moved).__name__, moved.w, Shape.count)
print(sum(s.area() for s in scene), isinstance(scene[1], Rect), isinstance(scene[2], Rect))
try:
    Shape(Vec(0, 0)).area()
except NotImplementedError as e:
    print('NotImplementedError:', e)
try:
    scene[3]
except IndexError as e:
    print('IndexError:', e)
