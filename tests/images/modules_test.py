"""gifio and jpegio in the simulator against the peers: Pillow's GIF files play frame by frame
with exactly Pillow's pixels (RGB565 canvas, and palette indices with use_palette); Pillow's and
cjpeg's JPEG files decode at every scale within 1 unit of djpeg's pixels, and clip windows land
where the window says; GifWriter's files open in Pillow and giftext with the frames, delays and
loop that were written, and OnDiskGif plays them back.

Usage: modules_test.py QUILLON"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:  # python3 is not Debian's: take Debian's Pillow (python3-pil)
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

exe = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


def run(folder, program):
    with open(os.path.join(folder, "prog.py"), "w") as f:
        f.write(program)
    p = subprocess.run([exe, "run", "prog.py"], cwd=folder, capture_output=True, text=True, timeout=60)
    if p.returncode != 0:
        sys.exit("program failed:\n" + p.stdout + p.stderr)
    return p.stdout.split("\n")


def rows16(hexdump, w, h):
    """The 16-bit values of a bitmap's buffer, rows padded to whole words."""
    data = bytes.fromhex(hexdump)
    stride = (w * 2 + 3) // 4 * 4
    return [int.from_bytes(data[y * stride + 2 * x:y * stride + 2 * x + 2], "little") for y in range(h) for x in range(w)]


def to565(rgb):
    return [(r >> 3) << 11 | (g >> 2) << 5 | b >> 3 for r, g, b in rgb]


def pattern(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 9 + y * 2) % 256, (x * y) % 256, (200 - y * 7) % 256) for y in range(h) for x in range(w)])
    return im


def check_gif(d):
    frames = []
    for i in range(4):
        im = Image.new("RGB", (19, 11), (0, 0, 90))
        for y in range(2 + i, 7 + i):
            for x in range(2 * i, 2 * i + 9):
                im.putpixel((x, y), (255, 60 * i, 30))
        frames.append(im)
    frames[0].save(os.path.join(d, "move.gif"), save_all=True, append_images=frames[1:], duration=[30, 40, 50, 60],
                   loop=0, disposal=2)
    out = run(d, """import gifio
g = gifio.OnDiskGif("move.gif")
print(g.width, g.height, g.frame_count, g.duration, g.min_delay, g.max_delay)
for i in range(g.frame_count):
    print(g.next_frame(), bytes(g.bitmap).hex())
g.deinit()
g = None
p = gifio.OnDiskGif("move.gif", use_palette=True)
p.next_frame()
print(p.bitmap.bits_per_value, len(p.palette), bytes(p.bitmap).hex())
print(" ".join(hex(p.palette[i]) for i in range(len(p.palette))))
""")
    expect("gif header", out[0], "19 11 4 0.18 0.03 0.06")
    im = Image.open(os.path.join(d, "move.gif"))
    for i in range(4):
        im.seek(i)
        delay, dump = out[1 + i].split()
        expect("gif frame %d delay" % i, float(delay), im.info["duration"] / 1000)
        expect("gif frame %d pixels" % i, rows16(dump, 19, 11), to565(im.convert("RGB").getdata()))
    bits, count, dump = out[5].split()
    expect("palette canvas", (bits, count), ("8", "256"))
    im.seek(0)
    palette = [int(v, 16) for v in out[6].split()]
    stride = (19 + 3) // 4 * 4
    data = bytes.fromhex(dump)
    got = [palette[data[y * stride + x]] for y in range(11) for x in range(19)]
    want = [r << 16 | g << 8 | b for r, g, b in im.convert("RGB").getdata()]
    expect("palette frame", got, want)


def check_jpeg(d):
    pattern(29, 21).save(os.path.join(d, "a.jpg"), quality=92, subsampling=2)
    pattern(29, 21).save(os.path.join(d, "a.ppm"))
    subprocess.run(["cjpeg", "-restart", "1", "-sample", "1x1", "-outfile", os.path.join(d, "b.jpg"),
                    os.path.join(d, "a.ppm")], check=True)
    program = ["import displayio, jpegio", "d = jpegio.JpegDecoder()"]
    cases = [(name, scale) for name in ("a.jpg", "b.jpg") for scale in range(4)]
    for name, scale in cases:
        n = 1 << scale
        w, h = (29 + n - 1) // n, (21 + n - 1) // n
        program += ["print(d.open(%r))" % name, "bm = displayio.Bitmap(%d, %d, 65536)" % (w, h),
                    "d.decode(bm, scale=%d)" % scale, "print(bytes(bm).hex())"]
    # A window of the image, placed at (3, 2) of a larger bitmap that keeps its fill elsewhere.
    program += ["d.open('a.jpg')", "bm = displayio.Bitmap(20, 12, 65536)", "bm.fill(0x1234)",
                "d.decode(bm, x=3, y=2, x1=5, y1=4, x2=18, y2=12)", "print(bytes(bm).hex())"]
    out = run(d, "\n".join(program) + "\n")
    for i, (name, scale) in enumerate(cases):
        expect("%s open" % name, out[2 * i], "(29, 21)")
        ref = Image.open(io.BytesIO(subprocess.run(
            ["djpeg", "-nosmooth", "-dct", "int", "-scale", "1/%d" % (1 << scale), os.path.join(d, name)],
            capture_output=True, check=True).stdout)).convert("RGB")
        got = rows16(out[2 * i + 1], ref.size[0], ref.size[1])
        worst = max(max(abs((p >> 11) - (r >> 3)), abs(((p >> 5) & 63) - (g >> 2)), abs((p & 31) - (b >> 3)))
                    for p, (r, g, b) in zip(got, ref.getdata()))
        if worst > 1:
            failures.append("%s scale %d: %d units from djpeg" % (name, scale, worst))
    full = rows16(out[1], 29, 21)  # a.jpg at scale 0
    clipped = rows16(out[2 * len(cases)], 20, 12)
    want = [0x1234] * (20 * 12)
    for y in range(4, 12):
        for x in range(5, 18):
            tx, ty = 3 + x - 5, 2 + y - 4
            if tx < 20 and ty < 12:
                want[ty * 20 + tx] = full[y * 29 + x]
    expect("clip window", clipped, want)


def check_gifwriter(d):
    out = run(d, """import displayio, gifio
frame = bytearray(2 * 10 * 6)
for i in range(0, len(frame), 2):
    frame[i] = (i * 37) & 0xFF
    frame[i + 1] = (i * 11) & 0xFF
with gifio.GifWriter("/w.gif", 10, 6, displayio.Colorspace.RGB565) as w:
    w.add_frame(frame, 0.25)
    w.add_frame(bytes(120), 0)
    w.add_frame(frame)
with open("/w.gif", "rb") as f:
    print(f.read().hex())
g = gifio.OnDiskGif("/w.gif")
print(g.frame_count, g.duration, g.next_frame(), hex(g.bitmap[1, 0]))
""")
    data = bytes.fromhex(out[0])
    path = os.path.join(d, "w.gif")
    open(path, "wb").write(data)
    im = Image.open(path)
    durations = []
    for i in range(im.n_frames):
        im.seek(i)
        durations.append(im.info.get("duration", 0))
    expect("writer frames", (im.size, im.n_frames, durations, im.info.get("loop")), ((10, 6), 3, [250, 0, 100], 0))
    text = subprocess.run(["giftext", path], capture_output=True, text=True).stdout
    expect("giftext images", text.count("Image #"), 3)
    expect("played back", out[1].split()[:3], ["3", "0.35", "0.25"])


with tempfile.TemporaryDirectory() as d:
    check_gif(d)
    check_jpeg(d)
    check_gifwriter(d)
for f in failures:
    print("FAIL", f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
