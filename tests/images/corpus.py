"""The GIF and JPEG decoders and the GIF encoder against their peers.

JPEG: files made by Pillow and by libjpeg's cjpeg (every sampling the decoder takes, restart
intervals, odd sizes, grey) decode at every scale within 1 unit of each RGB565 component of
djpeg's decoding with box upsampling. libjpeg reduces chroma halved along one axis only (4:2:2,
4:4:0) with a filter of its own, so those reduced images are compared with the box mean of
djpeg's full-size decoding instead (within 4 units). Progressive, arithmetic-coded, truncated and foreign files give their errors.

GIF: files made by Pillow and by giflib (interlaced, transparent, local palettes, partial frames,
disposal methods 0-2, many frames) play with exactly Pillow's pixels and delays. Files written by
the encoder open in Pillow and in giflib's tools with the frames, delays, loop and colours
written, byte layout included.

Usage: corpus.py check PROBE WORKDIR | seeds-jpeg DIR | seeds-gif DIR
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys

try:
    from PIL import Image
except ImportError:  # python3 is not Debian's: take Debian's Pillow (python3-pil)
    sys.path.append('/usr/lib/python3/dist-packages')
    from PIL import Image


def pattern(w, h, seed):
    rnd = random.Random(seed)
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 7 + y * 3 + seed) % 256,
                 (x * x + y) % 256 if (x // 5 + y // 3) % 2 else rnd.randrange(256),
                 (y * 11) % 256) for y in range(h) for x in range(w)])
    return im


# ---- JPEG -------------------------------------------------------------------------------

def make_jpegs(d):
    """Writes the JPEG corpus; returns [(name, one_axis)]."""
    files = []
    for w, h in ((37, 29), (1, 1), (16, 16), (17, 33), (64, 9)):
        im = pattern(w, h, w)
        for ss in (0, 1, 2):
            name = 'pil_%dx%d_%d.jpg' % (w, h, ss)
            im.save(os.path.join(d, name), quality=90, subsampling=ss)
            files.append((name, ss == 1))
        im.convert('L').save(os.path.join(d, 'pil_%dx%d_grey.jpg' % (w, h)), quality=80)
        files.append(('pil_%dx%d_grey.jpg' % (w, h), False))
    ppm = os.path.join(d, 'src.ppm')
    pattern(45, 31, 5).save(ppm)
    for sample in ('1x1', '2x1', '1x2', '2x2'):
        for restart in (None, '1', '2B'):
            name = 'cjpeg_%s_%s.jpg' % (sample, restart or 'none')
            args = ['cjpeg', '-sample', sample, '-quality', '85', '-outfile', os.path.join(d, name)]
            if restart:
                args[1:1] = ['-restart', restart]
            subprocess.run(args + [ppm], check=True)
            files.append((name, sample in ('2x1', '1x2')))
    subprocess.run(['cjpeg', '-grayscale', '-optimize', '-restart', '1B', '-outfile',
                    os.path.join(d, 'cjpeg_grey.jpg'), ppm], check=True)
    files.append(('cjpeg_grey.jpg', False))
    return files


def run_probe(probe, *args):
    out = subprocess.run([probe] + list(args), capture_output=True, timeout=30)
    if out.returncode != 0:
        raise SystemExit('probe %s failed: %s' % (args, out.stderr.decode()))
    return out.stdout


def probe_jpeg(probe, path, scale):
    out = run_probe(probe, 'jpeg', path, str(scale))
    nl = out.index(b'\n')
    head = out[:nl].decode().split()
    if head[0] == 'error':
        return int(head[1]), None
    w, h = int(head[0]), int(head[1])
    return (w, h), struct.unpack('<%dH' % (w * h), out[nl + 1:])


def djpeg(path, scale):
    out = subprocess.run(['djpeg', '-nosmooth', '-dct', 'int', '-scale', '1/%d' % (1 << scale), path],
                         capture_output=True, check=True).stdout
    return Image.open(io.BytesIO(out)).convert('RGB')


def box_mean(im, n):
    w, h = im.size
    sw, sh = (w + n - 1) // n, (h + n - 1) // n
    out = []
    for y in range(sh):
        for x in range(sw):
            acc = [0, 0, 0]
            for j in range(n):
                for i in range(n):
                    p = im.getpixel((min(x * n + i, w - 1), min(y * n + j, h - 1)))
                    acc = [a + b for a, b in zip(acc, p)]
            out.append(tuple(a // (n * n) for a in acc))
    img = Image.new('RGB', (sw, sh))
    img.putdata(out)
    return img


def worst_difference(ours, ref):
    worst = 0
    for p, (r, g, b) in zip(ours, ref.getdata()):
        worst = max(worst, abs((p >> 11) - (r >> 3)), abs(((p >> 5) & 63) - (g >> 2)),
                    abs((p & 31) - (b >> 3)))
    return worst


def check_jpeg(probe, d, failures):
    for name, one_axis in make_jpegs(d):
        path = os.path.join(d, name)
        for scale in range(4):
            size, px = probe_jpeg(probe, path, scale)
            if px is None:
                failures.append('%s scale %d: error %d' % (name, scale, size))
                continue
            if one_axis and scale:
                ref, tolerance = box_mean(djpeg(path, 0), 1 << scale), 4
            else:
                ref, tolerance = djpeg(path, scale), 1
            if ref.size != size:
                failures.append('%s scale %d: size %s, libjpeg %s' % (name, scale, size, ref.size))
                continue
            worst = worst_difference(px, ref)
            if worst > tolerance:
                failures.append('%s scale %d: differs by %d' % (name, scale, worst))
    # Files the decoder refuses, each with its result code.
    src = os.path.join(d, 'src.ppm')
    refused = [('progressive.jpg', ['-progressive'], 8), ('arithmetic.jpg', ['-arithmetic'], 7)]
    for name, opts, code in refused:
        subprocess.run(['cjpeg'] + opts + ['-outfile', os.path.join(d, name), src], check=True)
    whole = open(os.path.join(d, 'cjpeg_2x2_none.jpg'), 'rb').read()
    raw = {'truncated_header.jpg': (whole[:100], 2), 'truncated_data.jpg': (whole[:len(whole) // 2], 2),
           'not_a_jpeg.jpg': (b'not a jpeg', 6), 'empty.jpg': (b'', 2)}
    for name, (data, code) in raw.items():
        open(os.path.join(d, name), 'wb').write(data)
        refused.append((name, None, code))
    for name, _, code in refused:
        got, _ = probe_jpeg(probe, os.path.join(d, name), 0)
        if got != code:
            failures.append('%s: result %s, expected error %d' % (name, got, code))


# ---- GIF decoding -----------------------------------------------------------------------

def to565(rgb_bytes):
    b = rgb_bytes
    return tuple((b[i] >> 3) << 11 | (b[i + 1] >> 2) << 5 | b[i + 2] >> 3 for i in range(0, len(b), 3))


def make_gifs(d):
    names = []

    def save(name, frames, **kw):
        frames[0].save(os.path.join(d, name), save_all=len(frames) > 1, append_images=frames[1:], **kw)
        names.append(name)

    def noise(w, h, seed):
        rnd = random.Random(seed)
        im = Image.new('RGB', (w, h))
        im.putdata([(rnd.choice((0, 255, 90)), rnd.choice((0, 128, 255)), (x * 20) % 256)
                    for y in range(h) for x in range(w)])
        return im

    save('interlaced.gif', [noise(23, 17, 1)], interlace=True)
    save('plain.gif', [noise(23, 17, 2).quantize(200)], interlace=False)
    save('many.gif', [noise(9, 7, i) for i in range(40)], duration=[10 * (i % 7 + 1) for i in range(40)], loop=0)
    save('local_palettes.gif', [noise(20, 10, 10 + i).quantize(8 + 20 * i) for i in range(4)],
         duration=20, optimize=False)
    # A moving block over a still background: Pillow stores only the changed rectangles.
    base = Image.new('RGB', (30, 20), (10, 20, 200))
    moving = []
    for i in range(6):
        im = base.copy()
        for y in range(4 + i, 9 + i):
            for x in range(3 * i, 3 * i + 8):
                im.putpixel((x, y), (255, (40 * i) % 256, 0))
        moving.append(im)
    for disposal in (0, 1, 2):
        save('disposal%d.gif' % disposal, moving, duration=40, disposal=disposal, loop=0, interlace=False)
    see_through = []
    for i in range(4):
        im = Image.new('P', (16, 12), 0)
        im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [7] * (252 * 3))
        for y in range(12):
            for x in range(16):
                if i == 0 or (x + y + i) % 3:
                    im.putpixel((x, y), 1 + (x + i) % 3)
        see_through.append(im)
    save('transparent.gif', see_through, transparency=0, duration=60, disposal=1, optimize=False)
    # giflib's own encoder (real LZW compression at every code width).
    made = subprocess.run(['gif2rgb', '-c', '8', '-s', '64', '48'], input=noise(64, 48, 7).tobytes(),
                          check=True, capture_output=True).stdout
    open(os.path.join(d, 'giflib.gif'), 'wb').write(made)
    names.append('giflib.gif')
    return names


def probe_gif(probe, path):
    out = run_probe(probe, 'gif', path)
    nl = out.index(b'\n')
    head = out[:nl].decode().split()
    if head[0] == 'error':
        return int(head[1]), None
    w, h, n, duration = map(int, head[:4])
    pos, frames = nl + 1, []
    for _ in range(n):
        nl = out.index(b'\n', pos)
        delay = int(out[pos:nl])
        pos = nl + 1
        frames.append((delay, struct.unpack('<%dH' % (w * h), out[pos:pos + 2 * w * h])))
        pos += 2 * w * h
    return (w, h, duration), frames


def check_gif(probe, d, failures):
    for name in make_gifs(d):
        path = os.path.join(d, name)
        im = Image.open(path)
        head, frames = probe_gif(probe, path)
        if frames is None:
            failures.append('%s: error %d' % (name, head))
            continue
        durations = []
        for i in range(im.n_frames):
            im.seek(i)
            durations.append(im.info.get('duration', 0))
        if head[:2] != im.size or len(frames) != im.n_frames or head[2] != sum(durations):
            failures.append('%s: %s with %d frames, Pillow %s %s' % (name, head, len(frames), im.size, durations))
            continue
        for i, (delay, px) in enumerate(frames):
            im.seek(i)
            if delay != durations[i] or px != to565(im.convert('RGB').tobytes()):
                failures.append('%s: frame %d differs from Pillow\'s' % (name, i))
                break
    good = open(os.path.join(d, 'plain.gif'), 'rb').read()
    wide = bytearray(good)
    wide[6:8] = struct.pack('<H', 321)
    for name, data, code in (('too_wide.gif', wide, 2), ('not_a_gif.gif', b'GIF88a' + good[6:], 1),
                             ('short.gif', good[:9], 1)):
        open(os.path.join(d, name), 'wb').write(data)
        got, _ = probe_gif(probe, os.path.join(d, name))
        if got != code:
            failures.append('%s: result %s, expected error %d' % (name, got, code))


# ---- GIF encoding -----------------------------------------------------------------------

def palette_entry(i, form):
    if form == 0:  # L8
        v = (255 * i * 2 + 127) // 254
        return (v, v, v)
    r8, g8, b8 = ((255 * (i >> 5) * 2 + 3) // 6, (255 * ((i >> 2) & 7) * 2 + 7) // 14,
                  (255 * (i & 3) * 2 + 3) // 6)
    return (r8, g8, b8) if form == 1 else (b8, g8, r8)


def expected_index(data, i, form):
    if form == 0:
        return data[i] >> 1
    p = data[2 * i] | data[2 * i + 1] << 8
    return (p >> 14) << 5 | ((p >> 8) & 7) << 2 | ((p >> 3) & 3)


def check_gifwrite(probe, d, failures):
    rnd = random.Random(9)
    cases = [('rgb565', 13, 11, 1, True, [0, 50, 7]), ('bgr565', 126, 1, 2, False, [0]),
             ('l8', 127, 1, 0, True, [3, 3]), ('one_pixel', 1, 1, 1, True, [10]),
             ('big', 40, 33, 1, False, [655 * 100])]
    for name, w, h, form, loop, delays in cases:
        data = bytes(rnd.randrange(256) for _ in range(w * h * (1 if form == 0 else 2)))
        path = os.path.join(d, 'written_%s.gif' % name)
        out = subprocess.run([probe, 'gifwrite', path, str(w), str(h), str(form), str(int(loop)), '0']
                             + [str(x) for x in delays], input=data, capture_output=True)
        if out.returncode != 0:
            failures.append('gifwrite %s failed' % name)
            continue
        raw = open(path, 'rb').read()
        # The layout: no control extension for delay 0, one sub-block per 126 pixels.
        pixels, blocks = w * h, (w * h + 125) // 126
        size = 13 + 384 + (19 if loop else 0) + 1
        size += sum(8 * (x != 0) + 11 + pixels + 2 * blocks + 3 for x in delays)
        if len(raw) != size or (b'NETSCAPE2.0' in raw) != loop:
            failures.append('gifwrite %s: %d bytes, expected %d' % (name, len(raw), size))
        im = Image.open(path)
        want = [palette_entry(expected_index(data, i, form), form) for i in range(pixels)]
        if im.n_frames != len(delays) or im.size != (w, h) or (im.info.get('loop') == 0) != loop:
            failures.append('gifwrite %s: Pillow sees %d frames %s %s' % (name, im.n_frames, im.size, im.info))
            continue
        for i, delay in enumerate(delays):
            im.seek(i)
            if im.info.get('duration', 0) != delay * 10 or list(im.convert('RGB').getdata()) != want:
                failures.append('gifwrite %s: frame %d differs in Pillow' % (name, i))
        text = subprocess.run(['giftext', path], capture_output=True, text=True).stdout
        if text.count('Image #') != len(delays):
            failures.append('gifwrite %s: giftext sees %d images' % (name, text.count('Image #')))
        rgb = subprocess.run(['gif2rgb', '-1', path], capture_output=True).stdout
        if rgb[:3 * pixels] != bytes(c for p in want for c in p):
            failures.append('gifwrite %s: gif2rgb decodes other pixels' % name)


def seeds(kind, d):
    """Leaves the corpus's small files of one kind in d, as seeds of a fuzz run."""
    os.makedirs(d, exist_ok=True)
    make_jpegs(d) if kind == 'jpeg' else make_gifs(d)
    ext = '.jpg' if kind == 'jpeg' else '.gif'
    for f in os.listdir(d):
        if not f.endswith(ext) or os.path.getsize(os.path.join(d, f)) > 4096:
            os.remove(os.path.join(d, f))


def main():
    if sys.argv[1] in ('seeds-jpeg', 'seeds-gif'):
        seeds(sys.argv[1][6:], sys.argv[2])
        return
    probe, work = sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    check_jpeg(probe, work, failures)
    check_gif(probe, work, failures)
    check_gifwrite(probe, work, failures)
    for f in failures:
        print('FAIL', f)
    print('%d failures' % len(failures))
    sys.exit(1 if failures else 0)


main()
