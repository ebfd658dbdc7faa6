// The stream protocol's shared half: the transfer loop, the helpers that write, flush,
// close and seek any stream, and the generic Python methods (read, readinto, readline,
// readlines, write, seek, tell, flush, close, __exit__) that stream types list in their
// method tables, so that a new stream type needs only its three record functions.
//
// Results are collected in heap buffers; an exception while reading drops what was read.
// Text results are checked as UTF-8 when they become str (UnicodeError otherwise).
#include "py/stream.h"

#include <string.h>

#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "py/vstr.h"

// ---- records --------------------------------------------------------------------------------------

const ks_stream_p_t *ks_get_stream(ks_obj_t obj) {
    return static_cast<const ks_stream_p_t *>(ks_proto_get(0, obj));
}

const ks_stream_p_t *ks_get_stream_raise(ks_obj_t obj, int flags) {
    const ks_stream_p_t *stream = ks_get_stream(obj);
    if (stream == nullptr || ((flags & KS_STREAM_OP_READ) && stream->read == nullptr) ||
        ((flags & KS_STREAM_OP_WRITE) && stream->write == nullptr) ||
        ((flags & KS_STREAM_OP_IOCTL) && stream->ioctl == nullptr)) {
        ks_raise_OSError_msg(KS_ERROR_TEXT("stream operation not supported"));
    }
    return stream;
}

// ---- the transfer loop --------------------------------------------------------------------------------

size_t ks_stream_rw(ks_obj_t obj, void *buf, size_t size, int *errcode, int flags) {
    const ks_stream_p_t *stream =
        ks_get_stream_raise(obj, (flags & KS_STREAM_RW_WRITE) ? KS_STREAM_OP_WRITE : KS_STREAM_OP_READ);
    uint8_t *p = static_cast<uint8_t *>(buf);
    size_t done = 0;
    *errcode = 0;
    while (size > 0) {
        uintptr_t n = (flags & KS_STREAM_RW_WRITE) ? stream->write(obj, p, size, errcode)
                                                   : stream->read(obj, p, size, errcode);
        if (n == 0) {
            break;  // end of stream
        }
        if (n == KS_STREAM_ERROR) {
            // A non-blocking stream that took or gave part of the request has succeeded.
            if (*errcode == KS_STREAM_EAGAIN && done > 0) {
                *errcode = 0;
            }
            break;
        }
        if (flags & KS_STREAM_RW_ONCE) {
            return n;
        }
        p += n;
        size -= n;
        done += n;
    }
    return done;
}

ks_obj_t ks_stream_write(ks_obj_t obj, const void *buf, size_t len, int flags) {
    int errcode;
    size_t n = ks_stream_rw(obj, const_cast<void *>(buf), len, &errcode, flags);
    if (errcode != 0) {
        if (errcode == KS_STREAM_EAGAIN) {
            return ks_const_none;
        }
        ks_raise_OSError(errcode);
    }
    return ks_obj_new_int_from_uint(n);
}

void ks_stream_write_adaptor(void *self, const char *text, size_t len) {
    ks_stream_write(reinterpret_cast<ks_obj_t>(self), text, len, KS_STREAM_RW_WRITE);
}

// ---- control requests ------------------------------------------------------------------------------------

static uintptr_t ioctl_or_raise(ks_obj_t obj, uintptr_t request) {
    const ks_stream_p_t *stream = ks_get_stream_raise(obj, KS_STREAM_OP_IOCTL);
    int errcode;
    uintptr_t res = stream->ioctl(obj, request, 0, &errcode);
    if (res == KS_STREAM_ERROR) {
        ks_raise_OSError(errcode);
    }
    return res;
}

ks_obj_t ks_stream_flush(ks_obj_t obj) {
    ioctl_or_raise(obj, KS_STREAM_FLUSH);
    return ks_const_none;
}

ks_obj_t ks_stream_close(ks_obj_t obj) {
    ioctl_or_raise(obj, KS_STREAM_CLOSE);
    return ks_const_none;
}

// The seek request; false with *errcode on failure, else *pos is the new position (which
// may be any 32-bit value, all ones included, so it is kept apart from the error answer).
static bool seek_request(ks_obj_t obj, intptr_t offset, int whence, uintptr_t *pos, int *errcode) {
    const ks_stream_p_t *stream = ks_get_stream_raise(obj, KS_STREAM_OP_IOCTL);
    ks_stream_seek_t seek = {int32_t(offset), whence};
    if (stream->ioctl(obj, KS_STREAM_SEEK, reinterpret_cast<uintptr_t>(&seek), errcode) == KS_STREAM_ERROR) {
        return false;
    }
    *pos = uint32_t(seek.offset);
    return true;
}

intptr_t ks_stream_seek(ks_obj_t obj, intptr_t offset, int whence, int *errcode) {
    uintptr_t pos;
    return seek_request(obj, offset, whence, &pos, errcode) ? intptr_t(pos) : intptr_t(KS_STREAM_ERROR);
}

// ---- results --------------------------------------------------------------------------------------------

// The collected bytes as a str (checked as UTF-8) or bytes, by the stream's kind.
static ks_obj_t result_from_vstr(const ks_stream_p_t *stream, vstr_t *vstr) {
    return stream->is_text ? ks_obj_new_str_from_vstr(vstr) : ks_obj_new_bytes_from_vstr(vstr);
}

[[noreturn]] static void raise_errcode(int errcode) { ks_raise_OSError(errcode); }

// The answer of read_some when a non-blocking stream has nothing now.
constexpr size_t READ_WOULD_BLOCK = SIZE_MAX;

// One read of up to `room` bytes into p for the methods that gather a result: the count, 0
// at the end of the stream, or READ_WOULD_BLOCK. Any other error raises OSError.
static size_t read_some(ks_obj_t obj, const ks_stream_p_t *stream, char *p, size_t room) {
    int errcode;
    uintptr_t n = stream->read(obj, p, room, &errcode);
    if (n == KS_STREAM_ERROR) {
        if (errcode != KS_STREAM_EAGAIN) {
            raise_errcode(errcode);
        }
        return READ_WOULD_BLOCK;
    }
    return n;
}

// What a gathering read gives once it stops: None when the stream would block before any
// byte came, else the bytes gathered as str or bytes.
static ks_obj_t gathered(const ks_stream_p_t *stream, vstr_t *vstr, size_t last) {
    if (last == READ_WOULD_BLOCK && vstr->len == 0) {
        vstr_clear(vstr);
        return ks_const_none;
    }
    return result_from_vstr(stream, vstr);
}

// The length in bytes of a UTF-8 character from its first byte; a continuation byte or
// 0xF8..0xFF counts as the start of a five-byte character, so a bad text never makes the
// walk stall.
static size_t utf8_char_len(uint8_t c) {
    int continuation = utf8_continuation_count(c);
    return continuation < 0 ? 5 : size_t(continuation) + 1;
}

// ---- read ------------------------------------------------------------------------------------------------

constexpr size_t READ_ALL_CHUNK = 256;

// read() and read(-1): chunks of 256 bytes until end of stream.
static ks_obj_t read_all(ks_obj_t obj, const ks_stream_p_t *stream) {
    vstr_t vstr;
    vstr_init(&vstr, READ_ALL_CHUNK);
    size_t room = READ_ALL_CHUNK;
    char *p = vstr.buf;
    for (;;) {
        size_t n = read_some(obj, stream, p, room);
        if (n == 0 || n == READ_WOULD_BLOCK) {
            return gathered(stream, &vstr, n);
        }
        vstr.len += n;
        room -= n;
        if (room == 0) {
            // Filled this chunk: the next call gets a fresh one.
            vstr_extend(&vstr, READ_ALL_CHUNK);
            room = READ_ALL_CHUNK;
        }
        p = vstr.buf + vstr.len;
    }
}

// read(size) on a binary stream: one transfer loop into a buffer of exactly size bytes.
static ks_obj_t read_bytes(ks_obj_t obj, const ks_stream_p_t *stream, size_t size) {
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    int errcode;
    size_t n = ks_stream_rw(obj, vstr.buf, size, &errcode, KS_STREAM_RW_READ);
    if (errcode != 0) {
        if (errcode == KS_STREAM_EAGAIN && n == 0) {
            vstr_clear(&vstr);
            return ks_const_none;
        }
        raise_errcode(errcode);
    }
    vstr.len = n;
    return result_from_vstr(stream, &vstr);
}

// read(size) on a text stream: size counts characters, so bytes are requested until that
// many whole characters have arrived (a character cut off by one request is completed by
// the next).
static ks_obj_t read_text(ks_obj_t obj, const ks_stream_p_t *stream, size_t size) {
    vstr_t vstr;
    vstr_init(&vstr, size + 1);
    size_t wanted = size, request = size, scan = 0;
    while (request > 0) {
        char *p = vstr_add_len(&vstr, request);
        size_t n = read_some(obj, stream, p, request);
        if (n == 0 || n == READ_WOULD_BLOCK) {
            vstr_cut_tail_bytes(&vstr, request);
            return gathered(stream, &vstr, n);
        }
        vstr_cut_tail_bytes(&vstr, request - n);
        request = 0;
        while (scan < vstr.len) {
            size_t clen = utf8_char_len(uint8_t(vstr.buf[scan]));
            if (scan + clen > vstr.len) {
                request = scan + clen - vstr.len + (wanted - 1);
                break;
            }
            wanted--;
            scan += clen;
            if (scan == vstr.len) {
                request = wanted;
            }
        }
    }
    return result_from_vstr(stream, &vstr);
}

static ks_obj_t stream_read(size_t n_args, const ks_obj_t *args) {
    const ks_stream_p_t *stream = ks_get_stream_raise(args[0], KS_STREAM_OP_READ);
    ks_int_t size = -1;
    if (n_args > 1) {
        size = ks_obj_get_int(args[1]);
    }
    // Every negative size reads everything (a wrapped size would only be refused anyway).
    if (size < 0) {
        return read_all(args[0], stream);
    }
    if (stream->is_text) {
        return read_text(args[0], stream, size_t(size));
    }
    return read_bytes(args[0], stream, size_t(size));
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_read_obj, 1, 2, stream_read);

// ---- readline ---------------------------------------------------------------------------------------------

// One line with its "\n", at most `limit` characters (bytes on a binary stream); None when
// a non-blocking stream has nothing at the line's start.
static ks_obj_t readline_limited(ks_obj_t obj, const ks_stream_p_t *stream, ks_int_t limit) {
    vstr_t vstr;
    vstr_init(&vstr, 16);
    size_t pending = 0;  // continuation bytes still owed by the current character
    for (;;) {
        if (pending == 0 && limit >= 0) {
            if (limit == 0) {
                break;
            }
            limit--;
        }
        char *p = vstr_add_len(&vstr, 1);
        size_t n = read_some(obj, stream, p, 1);  // one byte: never reads past the line
        if (n == 0 || n == READ_WOULD_BLOCK) {
            vstr_cut_tail_bytes(&vstr, 1);
            return gathered(stream, &vstr, n);
        }
        uint8_t c = uint8_t(*p);
        if (pending > 0) {
            pending--;
        } else if (stream->is_text && c >= 0xC0) {
            // A text limit counts characters: the rest of this one comes with it.
            size_t clen = utf8_char_len(c);
            pending = clen <= 4 ? clen - 1 : 0;
        }
        if (c == '\n') {
            break;
        }
    }
    return result_from_vstr(stream, &vstr);
}

static ks_obj_t stream_readline(size_t n_args, const ks_obj_t *args) {
    const ks_stream_p_t *stream = ks_get_stream_raise(args[0], KS_STREAM_OP_READ);
    ks_int_t limit = -1;
    if (n_args > 1 && args[1] != ks_const_none) {
        limit = ks_obj_get_int(args[1]);
        if (limit < 0) {
            limit = -1;
        }
    }
    return readline_limited(args[0], stream, limit);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_unbuffered_readline_obj, 1, 2, stream_readline);

static ks_obj_t stream_readlines(ks_obj_t self) {
    const ks_stream_p_t *stream = ks_get_stream_raise(self, KS_STREAM_OP_READ);
    ks_obj_t lines = ks_obj_new_list(0, nullptr);
    for (;;) {
        ks_obj_t line = readline_limited(self, stream, -1);
        if (!ks_obj_is_true(line)) {
            break;
        }
        ks_obj_list_append(lines, line);
    }
    return lines;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_unbuffered_readlines_obj, stream_readlines);

ks_obj_t ks_stream_unbuffered_iter(ks_obj_t self) {
    const ks_stream_p_t *stream = ks_get_stream_raise(self, KS_STREAM_OP_READ);
    ks_obj_t line = readline_limited(self, stream, -1);
    return ks_obj_is_true(line) ? line : KS_OBJ_STOP_ITERATION;
}

// ---- readinto and write ---------------------------------------------------------------------------------------

// The byte count of write(buf[, off], max_len) and readinto(buf, nbytes): the rest of the
// buffer from the clamped offset, at most max_len (compared as unsigned).
static size_t transfer_count(size_t buf_len, size_t n_args, const ks_obj_t *args, size_t *off) {
    *off = 0;
    size_t max_len = SIZE_MAX;
    if (n_args == 3) {
        max_len = size_t(ks_obj_get_int_truncated(args[2]));
    } else if (n_args == 4) {
        *off = size_t(ks_obj_get_int_truncated(args[2]));
        if (*off > buf_len) {
            *off = buf_len;
        }
        max_len = size_t(ks_obj_get_int_truncated(args[3]));
    }
    size_t count = buf_len - *off;
    return count < max_len ? count : max_len;
}

static ks_obj_t stream_write_method(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[1], &info, KS_BUFFER_READ);
    size_t off;
    size_t count = transfer_count(info.len, n_args, args, &off);
    return ks_stream_write(args[0], static_cast<uint8_t *>(info.buf) + off, count, KS_STREAM_RW_WRITE);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_write_obj, 2, 4, stream_write_method);

static ks_obj_t stream_readinto(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[1], &info, KS_BUFFER_WRITE);
    size_t off;
    size_t count = transfer_count(info.len, n_args, args, &off);
    return ks_stream_write(args[0], info.buf, count, KS_STREAM_RW_READ);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_readinto_obj, 2, 3, stream_readinto);

// ---- seek, tell, flush, close ----------------------------------------------------------------------------------

static ks_obj_t seek_to(ks_obj_t self, ks_int_t offset, int whence) {
    // A negative absolute position is refused before the stream sees it.
    if (whence == 0 && offset < 0) {
        ks_raise_OSError(KS_STREAM_EINVAL);
    }
    int errcode;
    uintptr_t pos;
    if (!seek_request(self, offset, whence, &pos, &errcode)) {
        ks_raise_OSError(errcode);
    }
    return ks_obj_new_int_from_uint(pos);
}

static ks_obj_t stream_seek(size_t n_args, const ks_obj_t *args) {
    ks_int_t offset = ks_obj_get_int(args[1]);
    int whence = n_args > 2 ? int(ks_obj_get_int(args[2])) : 0;
    return seek_to(args[0], offset, whence);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_seek_obj, 2, 3, stream_seek);

static ks_obj_t stream_tell(ks_obj_t self) { return seek_to(self, 0, 1); }
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_tell_obj, stream_tell);

KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_flush_obj, ks_stream_flush);
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_close_obj, ks_stream_close);

// __exit__(type, value, traceback): closes; an exception passing through is not suppressed.
static ks_obj_t stream___exit__(size_t, const ks_obj_t *args) { return ks_stream_close(args[0]); }
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream___exit___obj, 4, 4, stream___exit__);

KS_DEFINE_CONST_FUN_OBJ_1(ks_identity_obj, ks_identity);
