// The memory reader and the buffered file reader core.
//
// The buffered reader keeps one invariant: bufpos <= buflen <= bufsize. A fill shorter than
// bufsize means the file layer had no more at that moment, which for files is the end, so
// the reader stops there without another read. A fill that fails raises OSError with the
// file layer's error number, on the first fill and on every refill alike: a source whose
// middle could not be read must not be compiled as if it had ended there.
#include "py/reader.h"

#include "py/malloc.h"
#include "py/runtime.h"

// ---- memory ---------------------------------------------------------------------------------

static uint32_t mem_readbyte(void *data) {
    ks_reader_mem_t *mem = static_cast<ks_reader_mem_t *>(data);
    if (mem->cur < mem->end) {
        return *mem->cur++;
    }
    return KS_READER_EOF;
}

static void mem_close(void *data) {
    ks_reader_mem_t *mem = static_cast<ks_reader_mem_t *>(data);
    if (mem->free_len != 0 && mem->free_len != SIZE_MAX) {
        m_free(const_cast<uint8_t *>(mem->beg));
    }
    m_del(mem);
}

void ks_reader_new_mem(ks_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len) {
    ks_reader_mem_t *mem = m_new<ks_reader_mem_t>(1);
    mem->free_len = free_len;
    mem->beg = buf;
    mem->cur = buf;
    mem->end = buf + len;
    reader->data = mem;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}

// ---- buffered file ------------------------------------------------------------------------------

size_t ks_reader_file_bufsize(ks_int_t preferred) {
    if (preferred <= 0) {
        return 25;
    }
    if (preferred < 9) {
        return 9;
    }
    return preferred > 255 ? 255 : size_t(preferred);
}

// One read into the whole buffer; the count, or a negative error number.
static int buffered_fill(ks_reader_vfs_t *state) {
    int n = state->ops->read(state->file, state->buf, state->bufsize);
    if (n >= 0) {
        state->bufpos = 0;
        state->buflen = uint8_t(n > state->bufsize ? state->bufsize : n);
    }
    return n;
}

static uint32_t buffered_readbyte(void *data) {
    ks_reader_vfs_t *state = static_cast<ks_reader_vfs_t *>(data);
    if (state->bufpos >= state->buflen) {
        if (state->buflen < state->bufsize) {
            return KS_READER_EOF;
        }
        // The file stays open on failure: whoever owns the lexer closes the reader.
        int n = buffered_fill(state);
        if (n < 0) {
            ks_raise_OSError(-n);
        }
        if (n == 0) {
            return KS_READER_EOF;
        }
    }
    return state->buf[state->bufpos++];
}

static void buffered_close(void *data) {
    ks_reader_vfs_t *state = static_cast<ks_reader_vfs_t *>(data);
    state->ops->close(state->file);
    m_free(state);
}

void ks_reader_new_buffered(ks_reader_t *reader, void *file, const ks_reader_file_ops_t *ops,
                            ks_int_t preferred_bufsize) {
    size_t bufsize = ks_reader_file_bufsize(preferred_bufsize);
    ks_reader_vfs_t *state = static_cast<ks_reader_vfs_t *>(
        m_malloc_maybe(sizeof(ks_reader_vfs_t) + bufsize));
    if (state == nullptr) {
        ops->close(file);
        m_malloc_fail(sizeof(ks_reader_vfs_t) + bufsize);
    }
    state->file = file;
    state->ops = ops;
    state->bufsize = uint8_t(bufsize);
    int n = buffered_fill(state);
    if (n < 0) {
        ops->close(file);
        m_free(state);
        ks_raise_OSError(-n);
    }
    reader->data = state;
    reader->readbyte = buffered_readbyte;
    reader->close = buffered_close;
}

// ks_reader_new_file, the reader over a file of the virtual filesystem, is extmod/vfs_reader.cpp.
