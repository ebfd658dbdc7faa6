// busio.UART: a stream over a UART of the device tree (the board's UART() gives it; Python
// code cannot build one). The USB serial ports use the same record and methods.
#include "shared-bindings/busio/UART.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/runtime.h"

// Refuses construction and gives existing UART objects their Python stream methods and properties.
// Generic stream methods such as read and readline reach the port through busio_uart_stream_p,
// whose read, write and ioctl functions call the common_hal layer; the properties call it
// directly. Functions that take a UART object, deinit apart, first check that it is still live.
// Writes are complete when they return, so the output side has nothing to flush, count or discard.
// Time-outs travel as floats in which a negative number stands for no limit.
static ks_obj_t uart_make_new(const ks_obj_type_t *, size_t, size_t, const ks_obj_t *) {
    ks_raise_o(ks_obj_new_exception(&ks_type_NotImplementedError));
}

// Raises for a deinitialised port. Some callers below use it for this check alone and drop the
// result.
static busio_uart_obj_t *self_of(ks_obj_t o) {
    busio_uart_obj_t *self = KS_OBJ_TO_PTR<busio_uart_obj_t>(o);
    if (common_hal_busio_uart_deinited(self)) raise_deinited_error();
    return self;
}

// A short read counts as success: 3 bytes received for a request of 10 return 3.
static uintptr_t uart_read(ks_obj_t o, void *buf, uintptr_t size, int *errcode) {
    size_t n = common_hal_busio_uart_read(self_of(o), static_cast<uint8_t *>(buf), size);
    // Returning 0 would tell the stream code that the stream has ended, so an empty result is
    // reported as "try again". A request for 0 bytes is no failure and returns 0.
    if (n == 0 && size > 0) {
        *errcode = KS_STREAM_EAGAIN;
        return KS_STREAM_ERROR;
    }
    return n;
}

// Has no error path of its own: the count from below is returned as it is, even when it is less
// than size.
static uintptr_t uart_write(ks_obj_t o, const void *buf, uintptr_t size, int *) {
    return common_hal_busio_uart_write(self_of(o), static_cast<const uint8_t *>(buf), size);
}

// The live check comes before the switch, so a deinitialised port raises for any request, an
// unknown one included.
static uintptr_t uart_ioctl(ks_obj_t o, uintptr_t request, uintptr_t arg, int *errcode) {
    busio_uart_obj_t *self = self_of(o);
    switch (request) {
        case KS_STREAM_FLUSH:
            return 0;  // writes are sent before they return
        case KS_STREAM_POLL: {
            // Writing is reported as ready whenever it is asked about, while reading needs at
            // least one waiting character. Asked for both with nothing received, the answer is the
            // write bit alone.
            uintptr_t ready = arg & KS_STREAM_POLL_WR;
            if ((arg & KS_STREAM_POLL_RD) && common_hal_busio_uart_rx_characters_available(self) > 0) {
                ready |= KS_STREAM_POLL_RD;
            }
            return ready;
        }
        // Requests other than flush and poll are refused with an error code, not an exception
        // raised here.
        default:
            *errcode = KS_STREAM_EINVAL;
            return KS_STREAM_ERROR;
    }
}

// The entries are matched by position, so the read, write and ioctl functions must stay in this
// order.
const ks_stream_p_t busio_uart_stream_p = {0, uart_read, uart_write, uart_ioctl, 0, 1, 1, 1};

// Skips self_of and changes nothing, so repeated calls do not raise.
static ks_obj_t uart_deinit(ks_obj_t self) { return ks_const_none; }  // the UART lives for ever
static KS_DEFINE_CONST_FUN_OBJ_1(uart_deinit_obj, uart_deinit);

static ks_obj_t uart_reset_input_buffer(ks_obj_t self) {
    common_hal_busio_uart_clear_rx_buffer(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

// No output is held back, which leaves nothing to discard; the call is still refused on a
// deinitialised port.
static ks_obj_t uart_reset_output_buffer(ks_obj_t self) {
    self_of(self);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_reset_output_buffer_obj, uart_reset_output_buffer);

static ks_obj_t uart_get_in_waiting(ks_obj_t self) {
    return ks_obj_new_int_from_uint(common_hal_busio_uart_rx_characters_available(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_in_waiting_obj, uart_get_in_waiting);
static KS_DEFINE_CONST_PROPERTY_GETTER(uart_in_waiting_obj, &uart_get_in_waiting_obj);

// Constantly 0 for a live port, because a write has been sent by the time it returns.
static ks_obj_t uart_get_out_waiting(ks_obj_t self) {
    self_of(self);
    return KS_OBJ_NEW_SMALL_INT(0);
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_out_waiting_obj, uart_get_out_waiting);
static KS_DEFINE_CONST_PROPERTY_GETTER(uart_out_waiting_obj, &uart_get_out_waiting_obj);

static ks_obj_t uart_get_connected(ks_obj_t self) { return ks_obj_new_bool(common_hal_busio_uart_connected(self_of(self))); }
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_connected_obj, uart_get_connected);
static KS_DEFINE_CONST_PROPERTY_GETTER(uart_connected_obj, &uart_get_connected_obj);

// Time-outs: None is no limit; a number must be finite or infinite and not negative (NaN and
// negative values would otherwise turn into huge unsigned waits); one too large for the tick
// count is no limit.
static ks_obj_t timeout_obj_of(ks_float_t seconds) { return seconds < 0 ? ks_const_none : ks_obj_new_float(seconds); }
static ks_float_t timeout_of(ks_obj_t value) {
    return value == ks_const_none ? -1.0f : ks_arg_validate_obj_float_non_negative(value, 0.0f, KS_QSTR_timeout);
}

static ks_obj_t uart_get_timeout(ks_obj_t self) { return timeout_obj_of(common_hal_busio_uart_get_timeout(self_of(self))); }
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_timeout_obj, uart_get_timeout);
static ks_obj_t uart_set_timeout(ks_obj_t self, ks_obj_t value) {
    // Both the port and the value are checked before the setter runs, so a rejected value leaves
    // the earlier time-out in force.
    common_hal_busio_uart_set_timeout(self_of(self), timeout_of(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_set_timeout_obj, uart_set_timeout);
static KS_DEFINE_CONST_PROPERTY_GETSET(uart_timeout_obj, &uart_get_timeout_obj, &uart_set_timeout_obj);

static ks_obj_t uart_get_write_timeout(ks_obj_t self) {
    return timeout_obj_of(common_hal_busio_uart_get_write_timeout(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_write_timeout_obj, uart_get_write_timeout);
// Follows the same None and range rules as timeout, but sets a separate limit.
static ks_obj_t uart_set_write_timeout(ks_obj_t self, ks_obj_t value) {
    common_hal_busio_uart_set_write_timeout(self_of(self), timeout_of(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_set_write_timeout_obj, uart_set_write_timeout);
static KS_DEFINE_CONST_PROPERTY_GETSET(uart_write_timeout_obj, &uart_get_write_timeout_obj,
                                       &uart_set_write_timeout_obj);

static ks_obj_t uart_get_baudrate(ks_obj_t self) {
    return ks_obj_new_int_from_uint(common_hal_busio_uart_get_baudrate(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_baudrate_obj, uart_get_baudrate);
static ks_obj_t uart_set_baudrate(ks_obj_t self, ks_obj_t value) {
    // Both limits are allowed. The check comes before the cast to unsigned, so a negative rate is
    // rejected and does not turn into a large one.
    ks_int_t baud = ks_arg_validate_int_range(ks_obj_get_int(value), 300, 4000000, KS_QSTR_baudrate);
    // A rate inside the range can still be refused below; false then raises the invalid argument
    // error for baudrate.
    if (!common_hal_busio_uart_set_baudrate(self_of(self), uint32_t(baud))) ks_arg_error_invalid(KS_QSTR_baudrate);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_set_baudrate_obj, uart_set_baudrate);
static KS_DEFINE_CONST_PROPERTY_GETSET(uart_baudrate_obj, &uart_get_baudrate_obj, &uart_set_baudrate_obj);

// The stream entries are the shared generic functions, which find this port through the type's
// protocol slot. Unlike I2C and SPI there is no __del__ entry, as deinit has nothing to release.
static const ks_rom_map_elem_t uart_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_in_waiting), KS_ROM_PTR(&uart_in_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_out_waiting), KS_ROM_PTR(&uart_out_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_input_buffer), KS_ROM_PTR(&uart_reset_input_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_output_buffer), KS_ROM_PTR(&uart_reset_output_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_timeout), KS_ROM_PTR(&uart_timeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_timeout), KS_ROM_PTR(&uart_write_timeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_connected), KS_ROM_PTR(&uart_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_baudrate), KS_ROM_PTR(&uart_baudrate_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&uart_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
};
KS_DEFINE_CONST_DICT(busio_uart_locals_dict, uart_locals_table);

// Iterating over a UART goes through the unbuffered stream iterator and gives lines. The special
// accessors flag is needed for the properties in the table, such as timeout and baudrate, so that
// reading or assigning them runs their functions.
KS_DEFINE_CONST_OBJ_TYPE(busio_uart_type, KS_QSTR_UART, KS_TYPE_FLAG_SPECIAL_ACCESSORS | KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::make_new(uart_make_new), ks_slot::iternext(ks_stream_unbuffered_iter),
                         ks_slot::protocol(&busio_uart_stream_p), ks_slot::locals_dict(&busio_uart_locals_dict));
