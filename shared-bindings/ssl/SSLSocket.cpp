// ssl.SSLSocket: the bindings, and the socket as a binary stream.
#include "shared-bindings/ssl/SSLSocket.h"

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "rtos_errno.h"

// Carries Python method calls and native stream calls to one TLS core, the common_hal functions,
// with the socket object as the shared state. The Python wrappers convert their arguments and let
// the core's exceptions pass straight to the script. The stream entry points may not raise, so
// reads and writes share a helper that catches the exception and hands back an error code. Polling
// takes a third path and only asks the core which directions are ready.
static ssl_sslsocket_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<ssl_sslsocket_obj_t>(o); }

static ks_obj_t sslsocket_close(ks_obj_t self) {
    common_hal_ssl_sslsocket_close(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_close_obj, sslsocket_close);

// Takes self and the three exception values of a with block, but uses self alone. The None it
// returns is false, so an exception raised inside the block carries on after the socket is closed.
static ks_obj_t sslsocket___exit__(size_t, const ks_obj_t *args) { return sslsocket_close(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket___exit___obj, 4, 4, sslsocket___exit__);

static ks_obj_t sslsocket_accept(ks_obj_t self) { return common_hal_ssl_sslsocket_accept(self_of(self)); }
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_accept_obj, sslsocket_accept);

static ks_obj_t sslsocket_bind(ks_obj_t self, ks_obj_t address) {
    common_hal_ssl_sslsocket_bind(self_of(self), address);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_bind_obj, sslsocket_bind);

static ks_obj_t sslsocket_connect(ks_obj_t self, ks_obj_t address) {
    common_hal_ssl_sslsocket_connect(self_of(self), address);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_connect_obj, sslsocket_connect);

static ks_obj_t sslsocket_listen(ks_obj_t self, ks_obj_t backlog) {
    common_hal_ssl_sslsocket_listen(self_of(self), int(ks_obj_get_int(backlog)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_listen_obj, sslsocket_listen);

// Fills the caller's buffer in place and returns the number of bytes the core reports.
static ks_obj_t sslsocket_recv_into(size_t n_args, const ks_obj_t *args) {
    ssl_sslsocket_obj_t *self = self_of(args[0]);
    // Tested before the arguments, so a closed socket gives EBADF even for an empty buffer, which
    // would otherwise return 0 below without reaching the core.
    if (self->closed) ks_raise_OSError(RTOS_EBADF);
    ks_buffer_info_t buf;
    ks_get_buffer_raise(args[1], &buf, KS_BUFFER_WRITE);
    ks_int_t len = ks_int_t(buf.len);
    if (n_args == 3) {
        ks_int_t nbytes = ks_obj_get_int(args[2]);
        // The limit is the buffer's own length, and zero or a negative count means the whole
        // buffer. With a 16-byte buffer, 20 raises ValueError, 8 reads at most 8, and 0 or -1
        // reads up to 16.
        if (nbytes > len) ks_raise_ValueError(KS_ERROR_TEXT("buffer too small for requested bytes"));
        if (nbytes > 0) len = nbytes;
    }
    // An empty buffer is answered here, so the core is not asked for a zero-length read on this
    // path.
    if (len == 0) return KS_OBJ_NEW_SMALL_INT(0);
    return ks_obj_new_int(common_hal_ssl_sslsocket_recv_into(self, static_cast<uint8_t *>(buf.buf), size_t(len)));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket_recv_into_obj, 2, 3, sslsocket_recv_into);

static ks_obj_t sslsocket_send(ks_obj_t self, ks_obj_t data) {
    ks_buffer_info_t buf;
    ks_get_buffer_raise(data, &buf, KS_BUFFER_READ);
    // The result is the core's count and not the buffer's length, so callers should go by the
    // returned number.
    return ks_obj_new_int(common_hal_ssl_sslsocket_send(self_of(self), static_cast<const uint8_t *>(buf.buf), buf.len));
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_send_obj, sslsocket_send);

static ks_obj_t sslsocket_setblocking(ks_obj_t self, ks_obj_t flag) {
    // Blocking mode is just a timeout: a true flag becomes None (wait without limit) and a false
    // one becomes 0 (do not wait). A later settimeout call therefore replaces what was set here,
    // and the other way round.
    common_hal_ssl_sslsocket_settimeout(self_of(self), ks_obj_is_true(flag) ? ks_const_none : KS_OBJ_NEW_SMALL_INT(0));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_setblocking_obj, sslsocket_setblocking);

static ks_obj_t sslsocket_setsockopt(size_t, const ks_obj_t *args) {
    common_hal_ssl_sslsocket_setsockopt(self_of(args[0]), args[1], args[2], args[3]);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket_setsockopt_obj, 4, 4, sslsocket_setsockopt);

static ks_obj_t sslsocket_settimeout(ks_obj_t self, ks_obj_t value) {
    common_hal_ssl_sslsocket_settimeout(self_of(self), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_settimeout_obj, sslsocket_settimeout);

// close, __exit__ and __del__ all end in the same core call, so the core can be asked to close one
// socket more than once. __enter__ returns the object itself, which is what a with statement
// binds.
static const ks_rom_map_elem_t sslsocket_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&sslsocket___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&sslsocket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_accept), KS_ROM_PTR(&sslsocket_accept_obj)},
    {KS_ROM_QSTR(KS_QSTR_bind), KS_ROM_PTR(&sslsocket_bind_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&sslsocket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&sslsocket_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_listen), KS_ROM_PTR(&sslsocket_listen_obj)},
    {KS_ROM_QSTR(KS_QSTR_recv_into), KS_ROM_PTR(&sslsocket_recv_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&sslsocket_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_setblocking), KS_ROM_PTR(&sslsocket_setblocking_obj)},
    {KS_ROM_QSTR(KS_QSTR_setsockopt), KS_ROM_PTR(&sslsocket_setsockopt_obj)},
    {KS_ROM_QSTR(KS_QSTR_settimeout), KS_ROM_PTR(&sslsocket_settimeout_obj)},
};
static KS_DEFINE_CONST_DICT(sslsocket_locals_dict, sslsocket_locals_table);

// ---- the stream protocol ---------------------------------------------------------------------------

// Runs a transfer with its exception caught: the count, or KS_STREAM_ERROR with the exception's
// errno (EIO when it has none).
static uintptr_t stream_transfer(ssl_sslsocket_obj_t *self, void *buf, uintptr_t size, bool write, int *errcode) {
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set up; a later raise jumps back here with a nonzero
    // result and the exception in nlr.ret_val.
    if (nlr_push(&nlr) == 0) {
        ks_int_t n = write ? common_hal_ssl_sslsocket_send(self, static_cast<const uint8_t *>(buf), size)
                           : common_hal_ssl_sslsocket_recv_into(self, static_cast<uint8_t *>(buf), size);
        // Must run before the normal return: the handler lives in this stack frame and would
        // otherwise stay linked after the frame is gone. The raise path needs no pop, since the
        // jump has already unlinked it.
        nlr_pop();
        return uintptr_t(n);
    }
    ks_obj_t exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    *errcode = RTOS_EIO;
    // The exception's value replaces EIO only for an OSError that carries a small int. OSError(11)
    // gives 11, while an OSError with a text value, or a ValueError, leaves EIO.
    if (ks_obj_exception_match(exc, &ks_type_OSError)) {
        ks_obj_t number = ks_obj_exception_get_value(exc);
        if (ks_obj_is_small_int(number)) *errcode = int(KS_OBJ_SMALL_INT_VALUE(number));
    }
    return KS_STREAM_ERROR;
}

static uintptr_t sslsocket_stream_read(ks_obj_t o, void *buf, uintptr_t size, int *errcode) {
    return stream_transfer(self_of(o), buf, size, false, errcode);
}

static uintptr_t sslsocket_stream_write(ks_obj_t o, const void *buf, uintptr_t size, int *errcode) {
    // The const is dropped only to fit the shared helper; with write set, the helper turns the
    // pointer back to const before sending, so the data is not modified.
    return stream_transfer(self_of(o), const_cast<void *>(buf), size, true, errcode);
}

static uintptr_t sslsocket_stream_ioctl(ks_obj_t o, uintptr_t request, uintptr_t arg, int *errcode) {
    ssl_sslsocket_obj_t *self = self_of(o);
    // Polling is the only request handled. Everything else, a stream-level close included, gets
    // EINVAL, so closing has to go through the Python method.
    if (request != KS_STREAM_POLL) {
        *errcode = KS_STREAM_EINVAL;
        return KS_STREAM_ERROR;
    }
    // Each direction is queried only if the caller asked for it, so the answer is a subset of arg:
    // asking for both on a socket that is only writable returns KS_STREAM_POLL_WR alone.
    uintptr_t ready = 0;
    if ((arg & KS_STREAM_POLL_RD) && common_hal_ssl_sslsocket_readable(self)) ready |= KS_STREAM_POLL_RD;
    if ((arg & KS_STREAM_POLL_WR) && common_hal_ssl_sslsocket_writable(self)) ready |= KS_STREAM_POLL_WR;
    return ready;
}

static const ks_stream_p_t sslsocket_stream_p = {0, sslsocket_stream_read, sslsocket_stream_write,
                                                 sslsocket_stream_ioctl, 0, 0, 0, 0};

// There is no make_new slot, so a script cannot create a socket by calling the type.
KS_DEFINE_CONST_OBJ_TYPE(ssl_sslsocket_type, KS_QSTR_SSLSocket, KS_TYPE_FLAG_NONE, ks_slot::protocol(&sslsocket_stream_p),
                         ks_slot::locals_dict(&sslsocket_locals_dict));
