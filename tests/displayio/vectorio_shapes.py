# Vector shapes: construction checks, geometry setters and contains().
import displayio
import vectorio

def fails(what, f):
    try:
        f()
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)

p = displayio.Palette(2)
c = vectorio.Circle(pixel_shader=p, radius=5, x=10, y=10)
print([x for x in range(3, 18) if c.contains(x, 10)])
print(c.contains(15, 10), c.contains(16, 10), c.location, c.color_index)
fails("radius 0", lambda: vectorio.Circle(pixel_shader=p, radius=0))
fails("positional", lambda: vectorio.Circle(p, 5))
fails("shader", lambda: vectorio.Circle(pixel_shader=5, radius=5))
fails("x range", lambda: vectorio.Circle(pixel_shader=p, radius=5, x=40000))
c.radius = -3
print(c.radius)
c.location = (1, 2)
print(c.x, c.y)
fails("location", lambda: setattr(c, "location", (1, 2, 3)))
fails("location type", lambda: setattr(c, "location", [1, 2]))

r = vectorio.Rectangle(pixel_shader=p, width=4, height=3, x=0, y=0, color_index=1)
print(r.contains(3, 2), r.contains(4, 2), r.contains(3, 3), r.color_index)
fails("width", lambda: vectorio.Rectangle(pixel_shader=p, width=0, height=3))

tri = [(0, 0), (10, 0), (0, 10)]
a = vectorio.Polygon(pixel_shader=p, points=tri)
b = vectorio.Polygon(pixel_shader=p, points=list(reversed(tri)))
inside = lambda s: sum(1 for y in range(12) for x in range(12) if s.contains(x, y))
print(inside(a), inside(a) == inside(b), a.points)
line = vectorio.Polygon(pixel_shader=p, points=[(0, 0), (5, 5), (10, 10)])
print(inside(line))
fails("two points", lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1)]))
fails("not a list", lambda: vectorio.Polygon(pixel_shader=p, points=((0, 0), (1, 1), (2, 0))))
fails("bad point", lambda: vectorio.Polygon(pixel_shader=p, points=[(0, 0), (1, 1), 5]))
fails("bad setter", lambda: setattr(a, "points", [(0, 0), (1, 1), (2,)]))
print(a.points, inside(a))   # a failed assignment leaves no points

g = displayio.Group()
g.append(r)
fails("shape twice", lambda: displayio.Group().append(r))
