// A TLS connection over the underlying socket's Python methods.
//
// Mbed TLS calls the two I/O callbacks below from inside its own frames, so they never let an
// exception out: a failing call becomes minus its errno (would-block becomes the library's
// want-read or want-write). The buffers go to the socket as memoryviews built on the stack,
// so a transfer allocates nothing on the collected heap.
#include "shared-bindings/ssl/SSLSocket.h"

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stream.h"
#include "rtos_errno.h"
#include "supervisor/shared/tick.h"

void ssl_sslsocket_free_tls_state(ssl_sslsocket_obj_t *self);

// ---- errors -----------------------------------------------------------------------------------

void mbedtls_raise_error(int code) {
    if (code >= -255 && code <= -1) ks_raise_OSError(-code);
    if (code == MBEDTLS_ERR_SSL_WANT_READ || code == MBEDTLS_ERR_SSL_WANT_WRITE) ks_raise_OSError(RTOS_EAGAIN);
    ks_raise_OSError(code);
}

// Calls a loaded method with its arguments; the result as an integer (None is 0), or minus the
// errno of what it raised (-EINVAL when that has none).
static ks_int_t call_method_errno(size_t n_args, const ks_obj_t *args) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t result = ks_call_method_n_kw(n_args, 0, args);
        ks_int_t value = result == ks_const_none ? 0 : ks_obj_get_int(result);
        nlr_pop();
        return value;
    }
    ks_obj_t exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    if (ks_obj_exception_match(exc, &ks_type_OSError)) {
        ks_obj_t number = ks_obj_exception_get_value(exc);
        if (ks_obj_is_small_int(number)) return -KS_OBJ_SMALL_INT_VALUE(number);
    }
    return -RTOS_EINVAL;
}

// A view of raw memory that lives on the caller's stack.
static ks_obj_memoryview_t stack_view(void *buf, size_t len, bool writable) {
    ks_obj_memoryview_t view;
    view.array.base.type = &ks_type_memoryview;
    view.array.typecode = 'B' | (writable ? KS_MEMORYVIEW_WRITABLE : 0);
    view.array.free = 0;
    view.array.len = len;
    view.array.items = buf;
    view.obj = KS_OBJ_NULL;
    return view;
}

int ssl_mbedtls_send(void *ctx, const unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = static_cast<ssl_sslsocket_obj_t *>(ctx);
    ks_obj_memoryview_t view = stack_view(const_cast<unsigned char *>(buf), len, false);
    self->send_args[2] = KS_OBJ_FROM_PTR(&view);
    ks_int_t n = call_method_errno(1, self->send_args);
    self->send_args[2] = KS_OBJ_NULL;
    return n == -RTOS_EAGAIN ? MBEDTLS_ERR_SSL_WANT_WRITE : int(n);
}

int ssl_mbedtls_recv(void *ctx, unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = static_cast<ssl_sslsocket_obj_t *>(ctx);
    ks_obj_memoryview_t view = stack_view(buf, len, true);
    self->recv_into_args[2] = KS_OBJ_FROM_PTR(&view);
    ks_int_t n = call_method_errno(1, self->recv_into_args);
    self->recv_into_args[2] = KS_OBJ_NULL;
    return n == -RTOS_EAGAIN ? MBEDTLS_ERR_SSL_WANT_READ : int(n);
}

// ---- the handshake ------------------------------------------------------------------------------

[[noreturn]] static void fail_connection(ssl_sslsocket_obj_t *self, int rc) {
    self->closed = true;
    ssl_sslsocket_free_tls_state(self);
    switch (rc) {
        case MBEDTLS_ERR_SSL_ALLOC_FAILED:
        case MBEDTLS_ERR_X509_ALLOC_FAILED:
        case MBEDTLS_ERR_PK_ALLOC_FAILED:
        case MBEDTLS_ERR_MPI_ALLOC_FAILED:
        case MBEDTLS_ERR_ECP_ALLOC_FAILED:
            ks_raise_o(ks_obj_new_exception(&ks_type_MemoryError));
        default:
            mbedtls_raise_error(rc);
    }
}

// Completes within the call even on a non-blocking socket; only the socket's own time-out and
// Ctrl-C end it early.
static void do_handshake(ssl_sslsocket_obj_t *self) {
    for (;;) {
        int rc = mbedtls_ssl_handshake(&self->ssl);
        if (rc == 0) return;
        if (rc != MBEDTLS_ERR_SSL_WANT_READ && rc != MBEDTLS_ERR_SSL_WANT_WRITE) fail_connection(self, rc);
        background_callback_run_all();
        ks_handle_pending(true);
        ks_hal_delay_ms(1);
    }
}

// ---- operations -----------------------------------------------------------------------------------

static void check_open(ssl_sslsocket_obj_t *self) {
    if (self->closed) ks_raise_OSError(RTOS_EBADF);
}

void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, ks_obj_t address) {
    check_open(self);
    self->connect_args[2] = address;
    ks_call_method_n_kw(1, 0, self->connect_args);
    self->connect_args[2] = KS_OBJ_NULL;
    do_handshake(self);
}

ks_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self) {
    check_open(self);
    ks_obj_t pair = ks_call_method_n_kw(0, 0, self->accept_args);
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(pair, 2, &items);
    ks_obj_t accepted = common_hal_ssl_sslcontext_wrap_socket(self->ssl_context, items[0], true, nullptr);
    do_handshake(KS_OBJ_TO_PTR<ssl_sslsocket_obj_t>(accepted));
    ks_obj_t result[2] = {accepted, items[1]};
    return ks_obj_new_tuple(2, result);
}

void common_hal_ssl_sslsocket_bind(ssl_sslsocket_obj_t *self, ks_obj_t address) {
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(address, 2, &items);
    self->bind_args[2] = address;
    ks_call_method_n_kw(1, 0, self->bind_args);
    self->bind_args[2] = KS_OBJ_NULL;
}

void common_hal_ssl_sslsocket_listen(ssl_sslsocket_obj_t *self, int backlog) {
    self->listen_args[2] = KS_OBJ_NEW_SMALL_INT(backlog);
    ks_call_method_n_kw(1, 0, self->listen_args);
}

void common_hal_ssl_sslsocket_settimeout(ssl_sslsocket_obj_t *self, ks_obj_t timeout) {
    self->settimeout_args[2] = timeout;
    ks_call_method_n_kw(1, 0, self->settimeout_args);
    self->settimeout_args[2] = KS_OBJ_NULL;
}

void common_hal_ssl_sslsocket_setsockopt(ssl_sslsocket_obj_t *self, ks_obj_t level, ks_obj_t optname, ks_obj_t value) {
    self->setsockopt_args[2] = level;
    self->setsockopt_args[3] = optname;
    self->setsockopt_args[4] = value;
    ks_call_method_n_kw(3, 0, self->setsockopt_args);
}

ks_int_t common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, size_t len) {
    check_open(self);
    int rc = mbedtls_ssl_read(&self->ssl, buf, len);
    if (rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) return 0;
    if (rc >= 0) return rc;
    if (rc == MBEDTLS_ERR_SSL_WANT_WRITE) self->poll_mask = KS_STREAM_POLL_WR;
    mbedtls_raise_error(rc);
}

ks_int_t common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, size_t len) {
    check_open(self);
    int rc = mbedtls_ssl_write(&self->ssl, buf, len);
    if (rc >= 0) return rc;
    if (rc == MBEDTLS_ERR_SSL_WANT_READ) self->poll_mask = KS_STREAM_POLL_RD;
    mbedtls_raise_error(rc);
}

void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self) {
    if (self->closed) return;
    self->closed = true;
    if (self->tls_state) (void)mbedtls_ssl_close_notify(&self->ssl);  // a clean end for the peer
    (void)call_method_errno(0, self->close_args);
    ssl_sslsocket_free_tls_state(self);
}

// Readiness of the underlying socket through its stream record, for the direction the TLS layer
// waits on.
static bool socket_ready(ssl_sslsocket_obj_t *self, uintptr_t events) {
    const ks_stream_p_t *stream = ks_get_stream(self->sock_obj);
    if (!stream || !stream->ioctl) return true;
    int err;
    uintptr_t ready = stream->ioctl(self->sock_obj, KS_STREAM_POLL, events, &err);
    return ready != KS_STREAM_ERROR && (ready & events);
}

bool common_hal_ssl_sslsocket_readable(ssl_sslsocket_obj_t *self) {
    if (self->closed) return false;
    if (mbedtls_ssl_check_pending(&self->ssl)) return true;
    return socket_ready(self, self->poll_mask ? self->poll_mask : KS_STREAM_POLL_RD);
}

bool common_hal_ssl_sslsocket_writable(ssl_sslsocket_obj_t *self) {
    if (self->closed) return false;
    return socket_ready(self, self->poll_mask ? self->poll_mask : KS_STREAM_POLL_WR);
}
