// The usb_cdc module: the Serial type, the two port slots and the choice of ports, which only
// boot.py can make (the USB device is set up once, after it).
#include "shared-module/usb_cdc/__init__.h"

#include "py/objfun.h"
#include "py/modules.h"
#include "py/runtime.h"

[[noreturn]] static void raise_cannot_change(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("Cannot change USB devices now"));
}

// enable(*, console=True, data=False)
static ks_obj_t usb_cdc_enable(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_console, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_data, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args, args, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    if (!common_hal_usb_cdc_enable(vals[0].u_bool, vals[1].u_bool)) {
        raise_cannot_change();
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

static ks_obj_t usb_cdc_disable(void) {
    if (!common_hal_usb_cdc_disable()) {
        raise_cannot_change();
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

// In RAM: the console and data slots change when the USB device is set up.
static ks_map_elem_t usb_cdc_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_usb_cdc)},
    {KS_ROM_QSTR(KS_QSTR_Serial), KS_ROM_PTR(&usb_cdc_serial_type)},
    {KS_ROM_QSTR(KS_QSTR_console), ks_const_none},
    {KS_ROM_QSTR(KS_QSTR_data), ks_const_none},
    {KS_ROM_QSTR(KS_QSTR_disable), KS_ROM_PTR(&usb_cdc_disable_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable), KS_ROM_PTR(&usb_cdc_enable_obj)},
};
constexpr size_t CONSOLE_SLOT = 2, DATA_SLOT = 3;

void usb_cdc_set_module_slots(ks_obj_t console, ks_obj_t data) {
    usb_cdc_globals_table[CONSOLE_SLOT].value = console;
    usb_cdc_globals_table[DATA_SLOT].value = data;
}

extern const ks_obj_dict_t ks_module_usb_cdc_globals;
KS_DEFINE_CONST_DICT(ks_module_usb_cdc_globals, usb_cdc_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_usb_cdc, ks_module_usb_cdc_globals);
