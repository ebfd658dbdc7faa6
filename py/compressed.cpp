// Expanding a compressed message: canonical Huffman codes of 2 to 13 bits, read most
// significant bit first, give one symbol each; a symbol is a character, a word of the
// shared word list, or an escape followed by an 11-bit interned-string number.
//
// Expansion needs no heap and no interpreter, so messages print in safe mode, before the
// first run and while the heap is exhausted. It never writes more than the record's length
// byte says, so a damaged record cannot overrun the caller's buffer.
#include "py/compressed.h"

#include "py/qstr.h"

namespace {

constexpr unsigned ESCAPE_SYMBOL = 1;
constexpr unsigned WORD_BASE = 128;
constexpr unsigned WORD_COUNT = 85;
constexpr unsigned QSTR_BITS = 11;
constexpr unsigned SHORTEST_WORD = 2;

struct bitstream_state_t {
    const uint8_t *ptr;
    uint8_t bit;  // mask of the next bit in *ptr
};

struct output_t {
    char *buf;
    size_t len;
    size_t limit;  // the record's length: nothing is written past it
};

unsigned next_bit(bitstream_state_t *st) {
    unsigned b = (*st->ptr & st->bit) ? 1 : 0;
    st->bit = uint8_t(st->bit >> 1);
    if (st->bit == 0) {
        st->bit = 0x80;
        st->ptr++;
    }
    return b;
}

// One symbol, or -1 for a code longer than any the tables hold (a damaged record).
int next_symbol(bitstream_state_t *st) {
    unsigned code = 0, limit = 0, index = 0;
    for (unsigned n = 1; n < sizeof(ks_compressed::lengths); n++) {
        code = code * 2 + next_bit(st);
        if (code < limit) {
            return ks_compressed::values[code + index - limit];
        }
        limit = limit * 2 + ks_compressed::lengths[n];
        index += ks_compressed::lengths[n];
    }
    code = code * 2 + next_bit(st);
    return code < limit ? int(ks_compressed::values[code + index - limit]) : -1;
}

void put_byte(output_t *out, uint8_t b) {
    if (out->len < out->limit) {
        out->buf[out->len++] = char(b);
    }
}

void put_utf8(output_t *out, unsigned u) {
    if (u - WORD_BASE < WORD_COUNT) {
        // Find the word's length group, then the word inside it.
        unsigned w = u - WORD_BASE;
        const uint8_t *pos = ks_compressed::words;
        unsigned len = SHORTEST_WORD;
        for (unsigned g = 0; g < sizeof(ks_compressed::wlencount) && w >= ks_compressed::wlencount[g]; g++) {
            w -= ks_compressed::wlencount[g];
            pos += len * ks_compressed::wlencount[g];
            len++;
        }
        pos += w * len;
        for (unsigned i = 0; i < len; i++) {
            put_utf8(out, pos[i]);
        }
    } else if (u < 0x80) {
        put_byte(out, uint8_t(u));
    } else {
        put_byte(out, uint8_t(0xC0 | (u >> 6)));
        put_byte(out, uint8_t(0x80 | (u & 0x3F)));
    }
}

void put_qstr(output_t *out, bitstream_state_t *st) {
    unsigned q = 0;
    for (unsigned i = 0; i < QSTR_BITS; i++) {
        q = q * 2 + next_bit(st);
    }
    size_t len;
    const uint8_t *data = qstr_data(qstr(q), &len);
    for (size_t i = 0; i < len; i++) {
        put_byte(out, data[i]);
    }
}

}  // namespace

char *decompress(ks_rom_error_text_t msg, char *buffer) {
    output_t out = {buffer, 0, msg->data};
    bitstream_state_t st = {msg->tail, 0x80};
    while (out.len < out.limit) {
        int symbol = next_symbol(&st);
        if (symbol < 0) {
            break;
        }
        if (unsigned(symbol) == ESCAPE_SYMBOL) {
            put_qstr(&out, &st);
        } else {
            put_utf8(&out, unsigned(symbol));
        }
    }
    buffer[out.len] = 0;
    return buffer;
}
