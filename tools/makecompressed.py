#!/usr/bin/env python3
"""Builds the compressed message texts from the firmware's sources.

Every KS_ERROR_TEXT("...") in the sources is a message. All messages share one code: a
list of at most 85 words (2 to 11 bytes each) that stand for frequent runs of characters,
and canonical Huffman codes of 2 to 13 bits for the characters and the words. Each message
becomes a record: its expanded length in bytes (at most 255), then the bit stream of its
codes, most significant bit first.

Writes genhdr/compressed.generated.h: the four decoding tables, a sorted table of the plain
texts (read only by the compiler, to find a message's record) and one record per message.
The header starts with a digest of the message set and is rewritten only when the set
changes, so the work is done once per change.

  makecompressed.py --out DIR [--report] SOURCES...
"""
import argparse
import hashlib
import heapq
import os
import re
import sys

MAX_WORDS = 85
MIN_WORD, MAX_WORD = 2, 11
MAX_CODE_BITS = 13           # the decoder's lengths table has 13 entries
MIN_CODE_BITS = 2            # it never accepts a 1-bit code
MAX_TEXT = 255               # the record's length byte
ESCAPE_SYMBOL = 1            # reserved: an interned-string number follows
WORD_BASE = 128              # symbols 128.. are words
WORD_SYMBOLS = range(WORD_BASE, WORD_BASE + MAX_WORDS)

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
USE = re.compile(r"\bKS_ERROR_TEXT\(\s*((?:" + LITERAL + r"\s*)+)\)", re.S)
ONE_LITERAL = re.compile(LITERAL, re.S)

SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "?": 63,
                  "a": 7, "b": 8, "f": 12, "v": 11, "e": 27}


def c_literal_bytes(lit):
    """The bytes of one C string literal (quotes included), as the compiler reads them."""
    body = lit[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        e = body[i + 1]
        if e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        elif e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode()
            i += 2 + n
        else:
            raise ValueError("unknown escape \\%s" % e)
    return bytes(out)


def collect(paths):
    """Every message of the sources, as bytes; a non-literal argument is not a message."""
    messages = set()
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="surrogateescape") as fh:
                text = fh.read()
        except OSError:
            continue
        for m in USE.finditer(text):
            data = b"".join(c_literal_bytes(l) for l in ONE_LITERAL.findall(m.group(1)))
            messages.add(data)
    return sorted(messages)


def check_message(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        sys.exit("makecompressed: message %r is not UTF-8" % data)
    if len(data) > MAX_TEXT:
        sys.exit("makecompressed: message longer than %d bytes: %r" % (MAX_TEXT, text))
    for ch in text:
        o = ord(ch)
        if o > 255 or o == ESCAPE_SYMBOL or o in WORD_SYMBOLS:
            sys.exit("makecompressed: character U+%04X of %r has no symbol" % (o, text))
    return text


# ---- words ---------------------------------------------------------------------------------

# Texts are strings in which a chosen word is one private-use character; a candidate word
# is a run of plain characters only.
PRIVATE = 0xE000


def is_plain(s):
    return all(ord(c) < PRIVATE for c in s)


def substrings(text):
    for i in range(len(text)):
        for n in range(MIN_WORD, MAX_WORD + 1):
            s = text[i:i + n]
            if len(s) < n or not is_plain(s):
                break
            yield s


def char_costs(texts):
    """Bits a character costs under a Huffman code for the plain texts."""
    freq = {}
    for t in texts:
        for c in t:
            freq[c] = freq.get(c, 0) + 1
    return huffman_lengths(freq)


def choose_words(texts):
    """Greedily picks the word that saves the most bits until none saves any.

    Saving of a word of n characters found k times (not overlapping): k times what its
    characters cost less what a word symbol costs (taken as 8 bits), less the n bytes the
    word takes in the word list.
    """
    cost = char_costs(texts)
    counts = {}
    for t in texts:
        for s in substrings(t):
            counts[s] = counts.get(s, 0) + 1
    words = []
    while len(words) < MAX_WORDS:
        ranked = sorted(counts.items(), key=lambda kv: -kv[1] * (sum(cost[c] for c in kv[0]) - 8))
        best, best_saving = None, 0
        for s, overlapping in ranked[:64]:
            k = sum(t.count(s) for t in texts)
            saving = k * (sum(cost[c] for c in s) - 8) - 8 * len(s)
            if saving > best_saving:
                best, best_saving = s, saving
        if best is None:
            break
        symbol = chr(PRIVATE + len(words))
        words.append(best)
        for i, t in enumerate(texts):
            if best in t:
                for s in substrings(t):
                    counts[s] -= 1
                texts[i] = t = t.replace(best, symbol)
                for s in substrings(t):
                    counts[s] = counts.get(s, 0) + 1
        counts = {s: n for s, n in counts.items() if n > 0}
    return words, texts


# ---- codes ---------------------------------------------------------------------------------

def huffman_lengths(freq):
    """Code lengths of 2 to 13 bits for each symbol of `freq` (symbol -> count)."""
    scaled = dict(freq)
    while True:
        heap = [(n, i, [s]) for i, (s, n) in enumerate(sorted(scaled.items()))]
        heapq.heapify(heap)
        lengths = {s: 0 for s in scaled}
        tick = len(heap)
        while len(heap) > 1:
            n1, _, a = heapq.heappop(heap)
            n2, _, b = heapq.heappop(heap)
            for s in a + b:
                lengths[s] += 1
            heapq.heappush(heap, (n1 + n2, tick, a + b))
            tick += 1
        if max(lengths.values(), default=0) <= MAX_CODE_BITS:
            break
        # Too deep: flatten the counts and build again.
        scaled = {s: (n + 1) // 2 for s, n in scaled.items()}
    # Lengthening a code only leaves room unused in the code space: the code stays prefix-free.
    return {s: max(MIN_CODE_BITS, n) for s, n in lengths.items()}


def canonical(lengths):
    """Symbols in code order and each symbol's (code, bits)."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    codes = {}
    code, prev = 0, lengths[order[0]] if order else 0
    for s in order:
        code <<= lengths[s] - prev
        prev = lengths[s]
        codes[s] = (code, prev)
        code += 1
    return order, codes


def encode(symbols, codes):
    bits = []
    for s in symbols:
        code, n = codes[s]
        bits += [(code >> (n - 1 - i)) & 1 for i in range(n)]
    out = bytearray()
    for i in range(0, len(bits), 8):
        chunk = bits[i:i + 8] + [0] * (8 - len(bits[i:i + 8]))
        out.append(sum(b << (7 - j) for j, b in enumerate(chunk)))
    return bytes(out)


# ---- output ----------------------------------------------------------------------------------

def c_string(data):
    out = []
    for b in data:
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def c_bytes(data):
    return ", ".join("%d" % b for b in data)


def build(messages):
    texts = [check_message(m) for m in messages]
    words, tokenised = choose_words(list(texts))
    # Word numbers follow the word list's order: by length, shortest group first.
    by_length = sorted(range(len(words)), key=lambda i: (len(words[i]), words[i]))
    number = {chr(PRIVATE + old): WORD_BASE + new for new, old in enumerate(by_length)}
    streams = [[number.get(c, ord(c)) for c in t] for t in tokenised]
    freq = {}
    for s in streams:
        for sym in s:
            freq[sym] = freq.get(sym, 0) + 1
    lengths = huffman_lengths(freq) if freq else {}
    order, codes = canonical(lengths)
    records = [(len(m), encode(s, codes)) for m, s in zip(messages, streams)]
    length_counts = [0] * MAX_CODE_BITS
    for sym in order:
        length_counts[lengths[sym] - 1] += 1
    word_list = [words[i] for i in by_length]
    wlencount = [sum(1 for w in word_list if len(w) == n) for n in range(MIN_WORD, MAX_WORD + 1)]
    return {
        "lengths": length_counts,
        "values": order,
        "words": b"".join(w.encode("latin-1") for w in word_list),
        "wlencount": wlencount,
        "records": records,
    }


def render(messages, tables, digest):
    records = tables["records"]
    plain = sum(len(m) + 1 for m in messages)
    packed = sum(1 + len(r[1]) for r in records)
    shared = len(tables["lengths"]) + len(tables["values"]) + len(tables["words"]) + len(tables["wlencount"])
    lines = [
        "// Generated by tools/makecompressed.py from the sources' KS_ERROR_TEXT messages.",
        "// digest %s" % digest,
        "// %d messages: %d bytes as plain texts, %d bytes as records and %d bytes of shared tables."
        % (len(messages), plain, packed, shared),
        "#pragma once",
        "",
        "#include <stdint.h>",
        "",
        "namespace ks_compressed {",
        "",
        "inline constexpr uint8_t lengths[%d] = {%s};" % (MAX_CODE_BITS, c_bytes(tables["lengths"])),
        "inline constexpr uint8_t values[%d] = {%s};" % (max(1, len(tables["values"])),
                                                        c_bytes(tables["values"]) or "0"),
        "inline constexpr uint8_t words[%d] = {%s};" % (max(1, len(tables["words"])),
                                                       c_bytes(tables["words"]) or "0"),
        "inline constexpr uint8_t wlencount[%d] = {%s};" % (MAX_WORD - MIN_WORD + 1, c_bytes(tables["wlencount"])),
        "",
        "// The plain texts, sorted by bytes: the compiler finds a message's number here.",
        "inline constexpr int count = %d;" % len(messages),
        "inline constexpr const char *texts[%d] = {" % max(1, len(messages)),
    ]
    lines += ["    %s," % c_string(m) for m in messages] or ['    "",']
    lines += ["};", "", "// One record a message: the expanded length, then the codes.",
              "template <int I> struct message;"]
    for i, (n, bits) in enumerate(records):
        lines.append("template <> struct message<%d> { static constexpr record_t<%d> value = {%d, {%s}}; };"
                     % (i, max(1, len(bits)), n, c_bytes(bits) or "0"))
    lines += ["", "}  // namespace ks_compressed", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    try:
        with open(path) as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as fh:
        fh.write(text)


def current_digest(path):
    try:
        with open(path) as fh:
            fh.readline()
            return fh.readline().split()[-1]
    except (OSError, IndexError):
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--report", action="store_true", help="print the sizes")
    ap.add_argument("sources", nargs="*")
    args = ap.parse_args()

    messages = collect(args.sources)
    h = hashlib.sha1()
    with open(__file__, "rb") as fh:
        h.update(fh.read())
    for m in messages:
        h.update(m + b"\0")
    digest = h.hexdigest()
    path = os.path.join(args.out, "compressed.generated.h")
    if current_digest(path) != digest:
        os.makedirs(args.out, exist_ok=True)
        write_if_changed(path, render(messages, build(messages), digest))
    if args.report:
        with open(path) as fh:
            fh.readline()
            fh.readline()
            print(fh.readline()[3:].strip())


if __name__ == "__main__":
    main()
