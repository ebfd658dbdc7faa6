# Groups and tile grids: membership, scale limits, indexing and the checks of construction.
import displayio

def fails(what, f):
    try:
        f()
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)

def setitem(o, i, v):
    o[i] = v

p = displayio.Palette(2)
bmp = displayio.Bitmap(16, 16, 2)
g = displayio.Group(x=3, y=4)
t = displayio.TileGrid(bmp, pixel_shader=p, width=2, height=3, tile_width=8, tile_height=8)
print(t.width, t.height, t.tile_width, t.tile_height, t.x, t.y, t[0], t[5])
g.append(t)
print(len(g), g[0] is t, g.index(t), bool(g), bool(displayio.Group()))
fails("same grid twice", lambda: displayio.Group().append(t))
fails("not a layer", lambda: g.append(5))
fails("assign not a layer", lambda: setitem(g, 0, 5))
fails("slice", lambda: g[0:1])
fails("index", lambda: g.index(displayio.Group()))
fails("self", lambda: g.append(g))
a = displayio.Group()
b = displayio.Group()
a.append(b)
fails("cycle", lambda: b.append(a))
fails("scale 128", lambda: displayio.Group(scale=128))
fails("scale 0", lambda: displayio.Group(scale=0))
s16 = displayio.Group(scale=16)
fails("scales multiply", lambda: s16.append(displayio.Group(scale=16)))
s16.append(displayio.Group(scale=7))
fails("scale setter", lambda: setattr(s16, "scale", 32))
print(s16.scale)
del g[0]
print(len(g))
displayio.Group().append(t)   # free again after removal
g2 = displayio.Group()
g2.insert(0, displayio.Group())
g2.insert(1, displayio.Group())
print(len(g2), g2.pop() is not None, len(g2))

# Tile grids.
fails("tile width", lambda: displayio.TileGrid(displayio.Bitmap(10, 10, 2), pixel_shader=p, tile_width=3))
fails("tile height", lambda: displayio.TileGrid(displayio.Bitmap(10, 10, 2), pixel_shader=p, tile_height=3))
fails("empty bitmap", lambda: displayio.TileGrid(displayio.Bitmap(0, 0, 2), pixel_shader=p))
fails("huge grid", lambda: displayio.TileGrid(bmp, pixel_shader=p, width=46341, height=46341))
fails("default tile", lambda: displayio.TileGrid(bmp, pixel_shader=p, tile_width=8, tile_height=8, default_tile=4))
fails("bitmap type", lambda: displayio.TileGrid(5, pixel_shader=p))
fails("shader type", lambda: displayio.TileGrid(bmp, pixel_shader=5))
fails("no shader", lambda: displayio.TileGrid(bmp))
t2 = displayio.TileGrid(bmp, pixel_shader=p, width=3, height=2, tile_width=8, tile_height=8)
fails("tile index", lambda: t2[6])
fails("negative tile index", lambda: t2[-1])
fails("tile number", lambda: setitem(t2, 0, 4))
t2[1, 1] = 3
print(t2[4], t2[1, 1])
fails("new bitmap size", lambda: setattr(t2, "bitmap", displayio.Bitmap(8, 8, 2)))
print(t2.contains((0, 0, 0)), t2.contains((23, 15, 0)), t2.contains((24, 0, 0)))
big = displayio.Bitmap(300, 1, 2)
t3 = displayio.TileGrid(big, pixel_shader=p, tile_width=1, tile_height=1, default_tile=299)
print(t3[0])

# A deinitialised bitmap: no new grid over it.
dead = displayio.Bitmap(4, 4, 2)
dead.deinit()
fails("deinit bitmap", lambda: displayio.TileGrid(dead, pixel_shader=p))
