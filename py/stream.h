// The stream protocol: the constant record through which every byte or text stream (files,
// the console, serial channels, sockets, in-memory streams) offers read, write and control,
// the native helpers that read and write any stream, and the generic Python methods that
// stream types list in their method tables instead of writing their own.
//
// A record function returns a count, or KS_STREAM_ERROR with *errcode set to an errno
// number; EAGAIN means "would block" and is never an exception by itself: a method that has
// transferred nothing returns None, one that has transferred something returns that part.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/seam.h"

// The all-ones word: the error answer of every record function.
constexpr uintptr_t KS_STREAM_ERROR = ~uintptr_t(0);

// The two error numbers the generic code interprets.
constexpr int KS_STREAM_EAGAIN = RTOS_EAGAIN;
constexpr int KS_STREAM_EINVAL = RTOS_EINVAL;

// Control requests (second argument of ioctl).
enum : uintptr_t {
    KS_STREAM_FLUSH = 1,
    KS_STREAM_SEEK = 2,            // argument: ks_stream_seek_t *, the new position written back
    KS_STREAM_POLL = 3,            // argument: event mask; result: the ready subset
    KS_STREAM_CLOSE = 4,
    KS_STREAM_GET_BUFFER_SIZE = 11,
};

// Poll events.
enum : uintptr_t {
    KS_STREAM_POLL_RD = 1,
    KS_STREAM_POLL_WR = 4,
};

struct ks_stream_seek_t {
    int32_t offset;  // in: relative offset; out: the new absolute position
    int whence;      // 0 from the start, 1 from the current position, 2 from the end
};

// Operation flags of ks_get_stream_raise: the functions the record must have.
enum : int {
    KS_STREAM_OP_READ = 1,
    KS_STREAM_OP_WRITE = 2,
    KS_STREAM_OP_IOCTL = 4,
};

// Transfer flags of ks_stream_rw.
enum : int {
    KS_STREAM_RW_READ = 0,
    KS_STREAM_RW_ONCE = 1,   // return after the first successful transfer
    KS_STREAM_RW_WRITE = 2,  // use write; without it read
};

typedef uintptr_t (*ks_stream_read_fun_t)(ks_obj_t obj, void *buf, uintptr_t size, int *errcode);
typedef uintptr_t (*ks_stream_write_fun_t)(ks_obj_t obj, const void *buf, uintptr_t size, int *errcode);
typedef uintptr_t (*ks_stream_ioctl_fun_t)(ks_obj_t obj, uintptr_t request, uintptr_t arg, int *errcode);

// The protocol record: constant, one per stream type, named by the type's protocol slot.
struct ks_stream_p_t {
    uint16_t name;  // 0: the stream protocol
    ks_stream_read_fun_t read;    // may be null
    ks_stream_write_fun_t write;  // may be null
    ks_stream_ioctl_fun_t ioctl;  // may be null
    uint8_t is_text : 1;          // reads give str instead of bytes
    uint8_t pyserial_readinto_compatibility : 1;
    uint8_t pyserial_read_compatibility : 1;
    uint8_t pyserial_dont_return_none_compatibility : 1;
};

// The record of `obj`'s type, or null.
const ks_stream_p_t *ks_get_stream(ks_obj_t obj);
// The record; OSError "stream operation not supported" when absent or lacking a function
// named by `flags` (KS_STREAM_OP_*).
const ks_stream_p_t *ks_get_stream_raise(ks_obj_t obj, int flags);

// The transfer loop: reads or writes (KS_STREAM_RW_WRITE) until `size` bytes, end of
// stream or an error; returns the count, *errcode 0 or the error. EAGAIN after a partial
// transfer counts as success.
size_t ks_stream_rw(ks_obj_t obj, void *buf, size_t size, int *errcode, int flags);
inline size_t ks_stream_write_exactly(ks_obj_t obj, const void *buf, size_t size, int *errcode) {
    return ks_stream_rw(obj, const_cast<void *>(buf), size, errcode, KS_STREAM_RW_WRITE);
}
inline size_t ks_stream_read_exactly(ks_obj_t obj, void *buf, size_t size, int *errcode) {
    return ks_stream_rw(obj, buf, size, errcode, KS_STREAM_RW_READ);
}

// ks_stream_rw, then: an error other than EAGAIN raises OSError; EAGAIN with nothing
// transferred gives None; otherwise the count. With flags 0 it reads into `buf`.
ks_obj_t ks_stream_write(ks_obj_t obj, const void *buf, size_t len, int flags);
// A ks_print_t function whose context is the stream object: any printer to any stream.
void ks_stream_write_adaptor(void *self, const char *text, size_t len);
// A printer over `stream` (which must have a write function).
inline ks_print_t ks_stream_printer(ks_obj_t stream) {
    return ks_print_t{reinterpret_cast<void *>(stream), ks_stream_write_adaptor};
}

// ioctl FLUSH / CLOSE; an error raises OSError. The object must have a record.
ks_obj_t ks_stream_flush(ks_obj_t obj);
ks_obj_t ks_stream_close(ks_obj_t obj);
// ioctl SEEK: the new position, or KS_STREAM_ERROR with *errcode set.
intptr_t ks_stream_seek(ks_obj_t obj, intptr_t offset, int whence, int *errcode);

// The line iterator of types with KS_TYPE_FLAG_ITER_IS_STREAM: one readline, an empty
// result ends the iteration.
ks_obj_t ks_stream_unbuffered_iter(ks_obj_t obj);

// The generic methods, for the method tables of stream types.
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream_read_obj);                // read([size])
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream_readinto_obj);            // readinto(buf[, nbytes])
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream_unbuffered_readline_obj); // readline([size])
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_stream_unbuffered_readlines_obj);  // readlines()
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream_write_obj);               // write(buf[, off], max_len)
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream_seek_obj);                // seek(offset[, whence])
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_stream_tell_obj);              // tell()
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_stream_flush_obj);             // flush()
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_stream_close_obj);             // close()
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_stream___exit___obj);            // __exit__(type, value, traceback)
// ks_identity as a method: the __enter__ of streams and the other context managers.
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_identity_obj);
