// socketpool.Socket: the bindings, and the socket as a binary stream.
#include "shared-bindings/socketpool/Socket.h"

#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "rtos_errno.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"

#include <math.h>

// Turns Python method calls on a socket into calls of the port's socket layer: a method unpacks
// the address or buffer, makes the call and wraps the count or peer for Python. Errors take two
// routes. Methods use the common_hal functions, which raise by themselves or return a negative
// number that is raised here; the stream functions use the non-raising calls for data and hand the
// error number back to their caller. Blocking mode and time-outs both end up as one millisecond
// limit on the socket.
static socketpool_socket_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<socketpool_socket_obj_t>(o); }

// An address (host, port): a sequence of exactly two, the host a string, the port 0-65535.
struct socket_address_t {
    // Borrowed from the string in the address, not copied here, so the struct must not outlive
    // that object. The length travels beside it in hostlen.
    const char *host;
    size_t hostlen;
    int port;
};
static socket_address_t address_of(ks_obj_t address) {
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(address, 2, &items);
    socket_address_t a;
    a.host = reinterpret_cast<const char *>(ks_obj_str_get_data(items[0], &a.hostlen));
    // An out-of-range port such as 65536 raises ValueError here, before the socket is touched.
    a.port = socketpool_validate_port(ks_obj_get_int(items[1]));
    return a;
}

// For the calls that return a status: bind, listen and setsockopt. The sign is flipped, so -5
// becomes OSError(5); zero and positive results pass.
static void raise_if_error(int rc) {
    if (rc < 0) ks_raise_OSError(-rc);
}

static ks_obj_t socket_close(ks_obj_t self) {
    common_hal_socketpool_socket_close(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_close_obj, socket_close);

// Python passes the socket and three exception values, hence exactly four arguments. The None that
// comes back from closing is false, so an exception from the with block carries on.
static ks_obj_t socket___exit__(size_t, const ks_obj_t *args) { return socket_close(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket___exit___obj, 4, 4, socket___exit__);

static ks_obj_t socket_accept(ks_obj_t self) {
    ks_obj_t items[2];
    // Preset to None so the tuple holds a valid object even if the call below leaves the peer
    // unset.
    items[1] = ks_const_none;
    items[0] = KS_OBJ_FROM_PTR(common_hal_socketpool_socket_accept(self_of(self), &items[1]));
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_accept_obj, socket_accept);

static ks_obj_t socket_bind(ks_obj_t self, ks_obj_t address) {
    socket_address_t a = address_of(address);
    raise_if_error(common_hal_socketpool_socket_bind(self_of(self), a.host, a.hostlen, a.port));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_bind_obj, socket_bind);

static ks_obj_t socket_connect(ks_obj_t self, ks_obj_t address) {
    socket_address_t a = address_of(address);
    // Nothing is returned to check, unlike bind: a failure has to arrive as an exception from the
    // call itself.
    common_hal_socketpool_socket_connect(self_of(self), a.host, a.hostlen, a.port);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_connect_obj, socket_connect);

static ks_obj_t socket_listen(ks_obj_t self, ks_obj_t backlog) {
    raise_if_error(common_hal_socketpool_socket_listen(self_of(self), int(ks_obj_get_int(backlog))));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_listen_obj, socket_listen);

static ks_obj_t socket_recvfrom_into(ks_obj_t self, ks_obj_t buffer) {
    ks_buffer_info_t buf;
    // Asking for write access refuses read-only objects before any data is taken from the socket.
    ks_get_buffer_raise(buffer, &buf, KS_BUFFER_WRITE);
    ks_obj_t items[2];
    items[1] = ks_const_none;
    items[0] = ks_obj_new_int(common_hal_socketpool_socket_recvfrom_into(
        self_of(self), static_cast<uint8_t *>(buf.buf), buf.len, &items[1]));
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_recvfrom_into_obj, socket_recvfrom_into);

static ks_obj_t socket_recv_into(size_t n_args, const ks_obj_t *args) {
    socketpool_socket_obj_t *self = self_of(args[0]);
    // Tested first, so a closed socket raises EBADF even with an empty buffer, which would
    // otherwise return 0 further down.
    if (common_hal_socketpool_socket_get_closed(self)) ks_raise_OSError(RTOS_EBADF);
    ks_buffer_info_t buf;
    ks_get_buffer_raise(args[1], &buf, KS_BUFFER_WRITE);
    // Signed, so that the comparison with a negative bufsize below comes out right.
    ks_int_t len = ks_int_t(buf.len);
    if (n_args == 3) {
        ks_int_t bufsize = ks_obj_get_int(args[2]);
        if (bufsize > len) ks_raise_ValueError(KS_ERROR_TEXT("buffer too small for requested bytes"));
        // Zero or a negative size means the whole buffer. With a 64-byte buffer, 16 receives at
        // most 16 bytes, 0 receives up to 64 and 65 raises.
        if (bufsize > 0) len = bufsize;
    }
    // Only an empty buffer gets here with 0, since a bufsize of 0 leaves the buffer's length in
    // place.
    if (len == 0) return KS_OBJ_NEW_SMALL_INT(0);
    return ks_obj_new_int(common_hal_socketpool_socket_recv_into(self, static_cast<uint8_t *>(buf.buf), size_t(len)));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_recv_into_obj, 2, 3, socket_recv_into);

static ks_obj_t socket_send(ks_obj_t self, ks_obj_t data) {
    ks_buffer_info_t buf;
    ks_get_buffer_raise(data, &buf, KS_BUFFER_READ);
    // The count goes back to the program, which has to send any remainder itself; sendall returns
    // None instead.
    return ks_obj_new_int(common_hal_socketpool_socket_send(self_of(self), static_cast<const uint8_t *>(buf.buf), buf.len));
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_send_obj, socket_send);

static ks_obj_t socket_sendall(ks_obj_t self, ks_obj_t data) {
    ks_buffer_info_t buf;
    ks_get_buffer_raise(data, &buf, KS_BUFFER_READ);
    common_hal_socketpool_socket_sendall(self_of(self), static_cast<const uint8_t *>(buf.buf), buf.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_sendall_obj, socket_sendall);

static ks_obj_t socket_sendto(ks_obj_t self, ks_obj_t data, ks_obj_t address) {
    ks_buffer_info_t buf;
    ks_get_buffer_raise(data, &buf, KS_BUFFER_READ);
    socket_address_t a = address_of(address);
    return ks_obj_new_int(common_hal_socketpool_socket_sendto(self_of(self), a.host, a.hostlen, a.port,
                                                              static_cast<const uint8_t *>(buf.buf), buf.len));
}
static KS_DEFINE_CONST_FUN_OBJ_3(socket_sendto_obj, socket_sendto);

static ks_obj_t socket_setblocking(ks_obj_t self, ks_obj_t flag) {
    // Writes the same limit as settimeout, so the later of the two calls wins. True waits without
    // limit and false gives 0, which does not wait.
    common_hal_socketpool_socket_settimeout(self_of(self), ks_obj_is_true(flag) ? SOCKETPOOL_WAIT_FOREVER : 0);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_setblocking_obj, socket_setblocking);

static ks_obj_t socket_setsockopt(size_t, const ks_obj_t *args) {
    int level = int(ks_obj_get_int(args[1]));
    int optname = int(ks_obj_get_int(args[2]));
    // Declared outside the branch because value may point at it until the call at the end.
    int32_t number;
    const void *value;
    size_t len;
    // Integers and booleans are passed as a 32-bit number, so True becomes 1 with a length of 4.
    // Anything else must offer a readable buffer, whose bytes go through unchanged.
    if (ks_obj_is_int(args[3]) || ks_obj_is_bool(args[3])) {
        number = int32_t(ks_obj_get_int(args[3]));
        value = &number;
        len = sizeof(number);
    } else {
        ks_buffer_info_t buf;
        ks_get_buffer_raise(args[3], &buf, KS_BUFFER_READ);
        value = buf.buf;
        len = buf.len;
    }
    raise_if_error(common_hal_socketpool_socket_setsockopt(self_of(args[0]), level, optname, value, len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_setsockopt_obj, 4, 4, socket_setsockopt);

// Seconds to the socket's milliseconds: None waits without limit; negative and non-finite
// values are refused (as CPython does); a limit past the 32-bit range is the longest one.
static uint32_t timeout_ms_of(ks_obj_t value) {
    if (value == ks_const_none) return SOCKETPOOL_WAIT_FOREVER;
    ks_float_t seconds = ks_obj_get_float(value);
    // NaN has to be caught here: it compares false with 0, so the next test would let it through
    // to the integer conversion.
    if (!isfinite(seconds)) ks_raise_ValueError(KS_ERROR_TEXT("Timeout value out of range"));
    if (seconds < 0) ks_raise_ValueError(KS_ERROR_TEXT("Timeout value out of range"));
    // Rounds down to whole milliseconds: 0.25 becomes 250, and anything under one millisecond
    // becomes 0, which does not wait.
    ks_float_t ms = floorf(seconds * 1000.0f);
    // As a float the bound rounds to 4294967296, and the next float below is 4294967040, so the
    // conversion cannot overflow. The longest limit is one less than SOCKETPOOL_WAIT_FOREVER,
    // which keeps a finite time-out from turning into an endless wait.
    return ms >= 4294967294.0f ? SOCKETPOOL_WAIT_FOREVER - 1 : uint32_t(ms);
}

static ks_obj_t socket_settimeout(ks_obj_t self, ks_obj_t value) {
    common_hal_socketpool_socket_settimeout(self_of(self), timeout_ms_of(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_settimeout_obj, socket_settimeout);

static ks_obj_t socket_get_type(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(self_of(self)->type); }
static KS_DEFINE_CONST_FUN_OBJ_1(socket_get_type_obj, socket_get_type);
// Only a getter is given, so type is read as an attribute and cannot be assigned.
static KS_DEFINE_CONST_PROPERTY_GETTER(socket_type_obj, &socket_get_type_obj);

// The finaliser __del__ and close() share one function, and __exit__ ends in it too. Closing can
// therefore run more than once on the same object and must tolerate that.
static const ks_rom_map_elem_t socket_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&socket___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&socket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_accept), KS_ROM_PTR(&socket_accept_obj)},
    {KS_ROM_QSTR(KS_QSTR_bind), KS_ROM_PTR(&socket_bind_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&socket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&socket_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_listen), KS_ROM_PTR(&socket_listen_obj)},
    {KS_ROM_QSTR(KS_QSTR_recvfrom_into), KS_ROM_PTR(&socket_recvfrom_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_recv_into), KS_ROM_PTR(&socket_recv_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_sendall), KS_ROM_PTR(&socket_sendall_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&socket_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_sendto), KS_ROM_PTR(&socket_sendto_obj)},
    {KS_ROM_QSTR(KS_QSTR_setblocking), KS_ROM_PTR(&socket_setblocking_obj)},
    {KS_ROM_QSTR(KS_QSTR_setsockopt), KS_ROM_PTR(&socket_setsockopt_obj)},
    {KS_ROM_QSTR(KS_QSTR_settimeout), KS_ROM_PTR(&socket_settimeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_type), KS_ROM_PTR(&socket_type_obj)},
};
static KS_DEFINE_CONST_DICT(socket_locals_dict, socket_locals_table);

// ---- the stream protocol ---------------------------------------------------------------------

static uintptr_t socket_stream_read(ks_obj_t o, void *buf, uintptr_t size, int *errcode) {
    // The non-raising call is used because a stream reports failure through errcode: -11 is stored
    // as 11 and KS_STREAM_ERROR returned. A count of 0 passes through as a normal result.
    ks_int_t n = socketpool_socket_recv_into(self_of(o), static_cast<uint8_t *>(buf), size);
    if (n < 0) {
        *errcode = int(-n);
        return KS_STREAM_ERROR;
    }
    return uintptr_t(n);
}

static uintptr_t socket_stream_write(ks_obj_t o, const void *buf, uintptr_t size, int *errcode) {
    // A short count is returned as it is; nothing here loops to send the rest.
    ks_int_t n = socketpool_socket_send(self_of(o), static_cast<const uint8_t *>(buf), size);
    if (n < 0) {
        *errcode = int(-n);
        return KS_STREAM_ERROR;
    }
    return uintptr_t(n);
}

static uintptr_t socket_stream_ioctl(ks_obj_t o, uintptr_t request, uintptr_t arg, int *errcode) {
    socketpool_socket_obj_t *self = self_of(o);
    // Polling is the only request supported; any other, including a close through the stream
    // layer, fails with EINVAL.
    if (request != KS_STREAM_POLL) {
        *errcode = KS_STREAM_EINVAL;
        return KS_STREAM_ERROR;
    }
    uintptr_t ready = 0;
    // Each direction is queried only if the caller asked for it, so the result never holds an
    // unrequested bit. A result of 0 means not ready yet and is not an error.
    if ((arg & KS_STREAM_POLL_RD) && common_hal_socketpool_readable(self)) ready |= KS_STREAM_POLL_RD;
    if ((arg & KS_STREAM_POLL_WR) && common_hal_socketpool_writable(self)) ready |= KS_STREAM_POLL_WR;
    return ready;
}

static const ks_stream_p_t socket_stream_p = {0, socket_stream_read, socket_stream_write, socket_stream_ioctl, 0, 0, 0, 0};

// The accessor flag goes with the type property in the table. There is no make_new slot, so
// programs get sockets from a pool's socket() or from accept().
KS_DEFINE_CONST_OBJ_TYPE(socketpool_socket_type, KS_QSTR_Socket, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::protocol(&socket_stream_p), ks_slot::locals_dict(&socket_locals_dict));
