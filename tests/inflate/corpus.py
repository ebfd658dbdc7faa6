#!/usr/bin/env python3
"""The DEFLATE corpus: streams that python3's zlib module makes, in every level and strategy, in the
raw, zlib and gzip framings, from data that exercises each kind of block (empty input, one byte,
text, incompressible bytes, long runs, stored blocks, small windows).

Usage:
  corpus.py check QUILLON WORKDIR   inflate every stream on the simulator and compare with the original
  corpus.py seeds DIR               write the streams as seeds of the fuzz target (fuzz_inflate.cpp)
"""
import os
import random
import subprocess
import sys
import zlib

STRATEGIES = {'default': zlib.Z_DEFAULT_STRATEGY, 'filtered': zlib.Z_FILTERED,
              'huffman': zlib.Z_HUFFMAN_ONLY, 'rle': zlib.Z_RLE, 'fixed': zlib.Z_FIXED}
FRAMINGS = {'raw': -15, 'zlib': 15, 'gzip': 31}


def samples():
    rnd = random.Random(1)
    words = [b'board', b'pin', b'flash', b'drive', b'heap', b'tick', b'radio', b'socket', b'\xc3\xa9t\xc3\xa9']
    text = b' '.join(rnd.choice(words) for _ in range(1500))
    return {
        'empty': b'',
        'one': b'x',
        'text': text,
        'random': bytes(rnd.getrandbits(8) for _ in range(6000)),
        'runs': b'a' * 9000 + b'b' * 300 + bytes(range(256)) * 4,
        'mixed': text[:2000] + bytes(rnd.getrandbits(8) for _ in range(3000)) + b'\0' * 4000,
    }


def compress(data, level, strategy, wbits, window=15, mem=8):
    bits = {-15: -window, 15: window, 31: 16 + window}[wbits]
    c = zlib.compressobj(level, zlib.DEFLATED, bits, mem, strategy)
    return c.compress(data) + c.flush()


def cases():
    """(name, wbits, stream, original) for every combination."""
    for sname, data in samples().items():
        for framing, wbits in FRAMINGS.items():
            for level in range(10):
                for strat_name, strategy in STRATEGIES.items():
                    if level == 0 and strat_name != 'default':
                        continue  # level 0 stores whatever the strategy
                    yield (f'{sname}-{framing}-{level}-{strat_name}', wbits,
                           compress(data, level, strategy, wbits), data)
            # Small windows (CINFO < 7) and memory levels give other block shapes.
            yield (f'{sname}-{framing}-w9', wbits, compress(data, 9, 0, wbits, window=9, mem=1), data)
            # A flush in the middle leaves an empty stored block and a block boundary.
            c = zlib.compressobj(6, zlib.DEFLATED, {-15: -15, 15: 15, 31: 31}[wbits])
            half = len(data) // 2
            stream = c.compress(data[:half]) + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(data[half:]) + c.flush()
            yield (f'{sname}-{framing}-sync', wbits, stream, data)


CHECK_PROGRAM = '''\
import gc
import zlib
bad = 0
count = 0
index = open('index.txt')
for line in index:
    name, wbits = line.strip().split(' ')
    with open(name + '.z', 'rb') as f:
        stream = f.read()
    with open(name + '.orig', 'rb') as f:
        orig = f.read()
    try:
        out = zlib.decompress(stream, int(wbits))
    except ValueError as e:
        print('error', name, e.args)
        bad += 1
        continue
    if out != orig:
        print('mismatch', name, len(out), len(orig))
        bad += 1
    count += 1
    # Each stream is read whole; the collection keeps the small heap in one piece.
    stream = orig = out = None
    gc.collect()
print('ok' if bad == 0 else 'failed', count)
'''


def check(quillon, work):
    os.makedirs(work, exist_ok=True)
    index = []
    for name, wbits, stream, data in cases():
        with open(os.path.join(work, name + '.z'), 'wb') as f:
            f.write(stream)
        with open(os.path.join(work, name + '.orig'), 'wb') as f:
            f.write(data)
        index.append(f'{name} {wbits}')
    with open(os.path.join(work, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')
    with open(os.path.join(work, 'check.py'), 'w') as f:
        f.write(CHECK_PROGRAM)
    r = subprocess.run([quillon, 'run', os.path.join(work, 'check.py')], capture_output=True, timeout=120)
    out = r.stdout.decode(errors='replace').replace('\r\n', '\n')
    expected = f'ok {len(index)}\n'
    if r.returncode != 0 or out != expected:
        sys.stdout.write(out + r.stderr.decode(errors='replace'))
        print(f'expected {expected!r}, exit status {r.returncode}')
        return 1
    print(f'{len(index)} streams inflated as python3 made them')
    return 0


def seeds(directory):
    os.makedirs(directory, exist_ok=True)
    framing_byte = {-15: 0, 15: 1, 31: 2}
    for i, (name, wbits, stream, _) in enumerate(cases()):
        if len(stream) > 20000:
            continue
        with open(os.path.join(directory, name), 'wb') as f:
            # framing, initial output capacity, growth step (fuzz_inflate.cpp)
            f.write(bytes([framing_byte[wbits], i % 97, 1 + i % 61]) + stream)
    return 0


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 3 and sys.argv[1] == 'seeds':
        sys.exit(seeds(sys.argv[2]))
    sys.exit(__doc__)
