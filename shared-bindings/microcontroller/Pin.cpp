// The Pin type (no constructor: pins are the board's constant objects), its printing by the
// board's name for it, and the pin validators every constructor that takes pins uses.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/map.h"
#include "py/print.h"
#include "py/runtime.h"

// Links the constant pin objects to their RTOS port devices, their script-visible names and the
// argument checks. A port device is looked up by name on first use and cached; a failed lookup
// leaves null and is tried again next time. Names come from scanning the board's table and then
// the chip's, both for printing and for the "in use" error. The validators build on one another:
// type, then free, then the form that also accepts None.
const device *mcu_pin_port(const mcu_pin_obj_t *pin) {
    static const device *ports[MCU_PORT_COUNT];
    // Indexed by MCU_PORT_*, so the order must follow that enum.
    static const char *const names[MCU_PORT_COUNT] = {"gpio0", "gpio_cyw43"};
    if (!ports[pin->port_index]) ports[pin->port_index] = device_get_binding(names[pin->port_index]);
    return ports[pin->port_index];
}

// The first name of `pin` in a name table, or 0.
static qstr name_in(const ks_obj_dict_t *table, const mcu_pin_obj_t *pin) {
    const ks_map_t &map = table->map;
    for (size_t i = 0; i < map.used; i++) {
        // Compares addresses, which works because each table entry points at the pin's one static
        // object.
        if (map.table[i].value == KS_OBJ_FROM_PTR(pin)) return KS_OBJ_QSTR_VALUE(map.table[i].key);
    }
    return 0;
}

void mcu_pin_print_name(const ks_print_t *print, const mcu_pin_obj_t *pin) {
    if (qstr name = name_in(&board_module_globals, pin)) {
        ks_printf(print, "%q.%q", unsigned(KS_QSTR_board), unsigned(name));
    } else {
        ks_printf(print, "%q.%q.%q", unsigned(KS_QSTR_microcontroller), unsigned(KS_QSTR_pin),
                  unsigned(name_in(&mcu_pin_globals, pin)));
    }
}

static void pin_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    mcu_pin_print_name(print, KS_OBJ_TO_PTR<const mcu_pin_obj_t>(self));
}

KS_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, KS_QSTR_Pin, KS_TYPE_FLAG_NONE, ks_slot::print(pin_print));

const mcu_pin_obj_t *validate_obj_is_pin(ks_obj_t obj, qstr arg_name) {
    return KS_OBJ_TO_PTR<const mcu_pin_obj_t>(ks_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

void assert_pin_free(const mcu_pin_obj_t *pin) {
    if (!common_hal_mcu_pin_is_free(pin)) {
        qstr name = name_in(&board_module_globals, pin);
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q in use"), unsigned(name ? name : name_in(&mcu_pin_globals, pin)));
    }
}

const mcu_pin_obj_t *validate_obj_is_free_pin(ks_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ks_obj_t obj, qstr arg_name) {
    // None is tested first, as the type check would reject it; callers must be ready for nullptr.
    return obj == ks_const_none ? nullptr : validate_obj_is_free_pin(obj, arg_name);
}

// With this constant answer, assert_pin_free does not raise on this board.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *) { return true; }
void common_hal_mcu_pin_claim(const mcu_pin_obj_t *) {}
void common_hal_reset_pin(const mcu_pin_obj_t *) {}
void common_hal_never_reset_pin(const mcu_pin_obj_t *) {}
