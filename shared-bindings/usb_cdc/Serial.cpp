// usb_cdc.Serial: a USB serial port as a byte stream. Timeouts are seconds (float) or None,
// kept in RTOS ticks (0.1 ms), rounded up.
#include "shared-module/usb_cdc/Serial.h"

#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

// Presents a USB serial port to Python in two ways: as methods and properties, and as a stream
// protocol for generic code such as the shared readline functions. Both routes turn the object
// into its port record and end in the same common_hal calls, so reads and writes follow the same
// timeouts either way. Timeouts are converted at this boundary, seconds on the Python side and
// ticks below. Nothing is buffered or remembered here.
static usb_cdc_serial_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<usb_cdc_serial_obj_t>(o); }

// read(size=1): up to `size` bytes, fewer when the timeout passes first.
static ks_obj_t serial_read(size_t n_args, const ks_obj_t *args) {
    // A missing size and None both mean one byte, not everything available.
    ks_int_t size = n_args > 1 && args[1] != ks_const_none ? ks_obj_get_int(args[1]) : 1;
    // A negative size asks for what has already arrived, so with nothing waiting it becomes a read
    // of zero bytes.
    if (size < 0) {
        size = common_hal_usb_cdc_serial_get_in_waiting(self_of(args[0]));
    }
    vstr_t vstr;
    // The buffer is allocated at the full requested size before the read, so a large size costs
    // that memory even if few bytes come.
    vstr_init_len(&vstr, size_t(size));
    // The length is cut to the count actually read. If 64 bytes were asked for and 10 came before
    // the timeout, the result has 10 bytes and not 54 of leftover memory.
    vstr.len = common_hal_usb_cdc_serial_read(self_of(args[0]), reinterpret_cast<uint8_t *>(vstr.buf), size_t(size));
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(serial_read_obj, 1, 2, serial_read);

// Reads straight into the caller's buffer, which must be writable. The length is in bytes, not
// elements, and the returned count tells the caller how much of the buffer is new.
static ks_obj_t serial_readinto(ks_obj_t self, ks_obj_t buf) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf, &info, KS_BUFFER_WRITE);
    return KS_OBJ_NEW_SMALL_INT(
        ks_int_t(common_hal_usb_cdc_serial_read(self_of(self), static_cast<uint8_t *>(info.buf), info.len)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(serial_readinto_obj, serial_readinto);

// Any object with a readable buffer will do. The length and the returned count are bytes, so an
// array of 16-bit items counts two for each item.
static ks_obj_t serial_write(ks_obj_t self, ks_obj_t data) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(data, &info, KS_BUFFER_READ);
    return KS_OBJ_NEW_SMALL_INT(
        ks_int_t(common_hal_usb_cdc_serial_write(self_of(self), static_cast<const uint8_t *>(info.buf), info.len)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(serial_write_obj, serial_write);

// Returns at once without touching the port, matching the KS_STREAM_FLUSH answer in
// serial_stream_ioctl.
static ks_obj_t serial_flush(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(serial_flush_obj, serial_flush);

static ks_obj_t serial_reset_input_buffer(ks_obj_t self) {
    common_hal_usb_cdc_serial_reset_input_buffer(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

static ks_obj_t serial_reset_output_buffer(ks_obj_t self) {
    common_hal_usb_cdc_serial_reset_output_buffer(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

static ks_obj_t serial_get_in_waiting(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(common_hal_usb_cdc_serial_get_in_waiting(self_of(self))));
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_get_in_waiting_obj, serial_get_in_waiting);
static KS_DEFINE_CONST_PROPERTY_GETTER(serial_in_waiting_obj, &serial_get_in_waiting_obj);

static ks_obj_t serial_get_out_waiting(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(common_hal_usb_cdc_serial_get_out_waiting(self_of(self))));
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_get_out_waiting_obj, serial_get_out_waiting);
static KS_DEFINE_CONST_PROPERTY_GETTER(serial_out_waiting_obj, &serial_get_out_waiting_obj);

static ks_obj_t serial_get_connected(ks_obj_t self) {
    return ks_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_get_connected_obj, serial_get_connected);
static KS_DEFINE_CONST_PROPERTY_GETTER(serial_connected_obj, &serial_get_connected_obj);

// Seconds and ticks: None is no limit; a number is rounded up to the next whole tick.
static ks_obj_t ticks_to_seconds(int32_t ticks) {
    // The no-limit marker must be tested before the division, or it would come out as a number of
    // seconds. Otherwise 5000 ticks of 0.1 ms read back as 0.5.
    if (ticks == USB_CDC_NO_TIMEOUT) {
        return ks_const_none;
    }
    return ks_obj_new_float(ks_float_t(ticks) / ks_float_t(CONFIG_SYS_CLOCK_TICKS_PER_SEC));
}

// Shared by both timeout setters; arg_name serves only to name the right property in the error
// message.
static int32_t seconds_to_ticks(ks_obj_t seconds, qstr arg_name) {
    if (seconds == ks_const_none) {
        return USB_CDC_NO_TIMEOUT;
    }
    ks_float_t s = ks_obj_get_float(seconds);
    ks_float_t scaled = s * ks_float_t(CONFIG_SYS_CLOCK_TICKS_PER_SEC);
    // Written as a negation so that NaN is refused along with negative numbers, since NaN >= 0 is
    // false.
    if (!(s >= 0) || scaled > ks_float_t(INT32_MAX - 1)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= 0"), unsigned(arg_name));
    }
    int32_t ticks = int32_t(scaled);
    // The cast truncates, so any lost fraction adds one tick: 0.00025 s scales to 2.5 and becomes
    // 3. A very short timeout thus becomes 1 tick and not 0, while an exact 0 stays 0.
    if (ks_float_t(ticks) < scaled) {
        ticks++;
    }
    return ticks;
}

static ks_obj_t serial_get_timeout(ks_obj_t self) { return ticks_to_seconds(common_hal_usb_cdc_serial_get_timeout(self_of(self))); }
static KS_DEFINE_CONST_FUN_OBJ_1(serial_get_timeout_obj, serial_get_timeout);
static ks_obj_t serial_set_timeout(ks_obj_t self, ks_obj_t value) {
    // The conversion runs before the port is touched, so a refused value leaves the previous
    // timeout in force. A value that was rounded up reads back rounded: 0.00025 becomes 0.0003.
    common_hal_usb_cdc_serial_set_timeout(self_of(self), seconds_to_ticks(value, KS_QSTR_timeout));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(serial_set_timeout_obj, serial_set_timeout);
static KS_DEFINE_CONST_PROPERTY_GETSET(serial_timeout_obj, &serial_get_timeout_obj, &serial_set_timeout_obj);

static ks_obj_t serial_get_write_timeout(ks_obj_t self) {
    return ticks_to_seconds(common_hal_usb_cdc_serial_get_write_timeout(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(serial_get_write_timeout_obj, serial_get_write_timeout);
// Works like serial_set_timeout but on a separate setting, so reads and writes can have different
// limits.
static ks_obj_t serial_set_write_timeout(ks_obj_t self, ks_obj_t value) {
    common_hal_usb_cdc_serial_set_write_timeout(self_of(self), seconds_to_ticks(value, KS_QSTR_write_timeout));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(serial_set_write_timeout_obj, serial_set_write_timeout);
static KS_DEFINE_CONST_PROPERTY_GETSET(serial_write_timeout_obj, &serial_get_write_timeout_obj,
                                       &serial_set_write_timeout_obj);

// ---- the stream protocol ---------------------------------------------------------------------------

static uintptr_t serial_stream_read(ks_obj_t self, void *buf, uintptr_t size, int *) {
    // The count is passed on as it is and the error code is left unset, so a read that ends early
    // shows as a short count and not as a stream error.
    return common_hal_usb_cdc_serial_read(self_of(self), static_cast<uint8_t *>(buf), size);
}

static uintptr_t serial_stream_write(ks_obj_t self, const void *buf, uintptr_t size, int *) {
    return common_hal_usb_cdc_serial_write(self_of(self), static_cast<const uint8_t *>(buf), size);
}

// Answers the control requests of generic stream code. Polling and flushing are supported; any
// other request, closing included, fails with KS_STREAM_EINVAL.
static uintptr_t serial_stream_ioctl(ks_obj_t self, uintptr_t request, uintptr_t arg, int *errcode) {
    if (request == KS_STREAM_POLL) {
        // Writing is reported ready whenever it is asked about, without looking at the output
        // queue; reading is ready only if bytes are waiting. A poll for both on an idle port
        // therefore returns just the write flag.
        uintptr_t ready = arg & KS_STREAM_POLL_WR;
        if ((arg & KS_STREAM_POLL_RD) && common_hal_usb_cdc_serial_get_in_waiting(self_of(self)) > 0) {
            ready |= KS_STREAM_POLL_RD;
        }
        return ready;
    }
    if (request == KS_STREAM_FLUSH) {
        return 0;
    }
    *errcode = KS_STREAM_EINVAL;
    return KS_STREAM_ERROR;
}

// Filled in by position, so the order has to follow the fields of ks_stream_p_t.
static const ks_stream_p_t serial_stream_p = {0, serial_stream_read, serial_stream_write, serial_stream_ioctl, 0, 0, 0, 0};

static const ks_rom_map_elem_t serial_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&serial_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&serial_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&serial_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&serial_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_in_waiting), KS_ROM_PTR(&serial_in_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_out_waiting), KS_ROM_PTR(&serial_out_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_input_buffer), KS_ROM_PTR(&serial_reset_input_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_output_buffer), KS_ROM_PTR(&serial_reset_output_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_timeout), KS_ROM_PTR(&serial_timeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_timeout), KS_ROM_PTR(&serial_write_timeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_connected), KS_ROM_PTR(&serial_connected_obj)},
};
static KS_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_table);

// There is no make_new slot, so scripts cannot construct a port; they get one from the console and
// data slots of the usb_cdc module.
KS_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, KS_QSTR_Serial, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::protocol(&serial_stream_p), ks_slot::locals_dict(&serial_locals_dict));
