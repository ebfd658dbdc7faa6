// The microcontroller module: the processor, microsecond delays, interrupt masking, the next
// reset's mode, reset, the chip's pin names and the reset-reason and run-mode enumerations.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objarray.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/safe_mode.h"

#include <string.h>

// ---- ResetReason ------------------------------------------------------------------------------
extern const ks_obj_type_t mcu_reset_reason_type;
static void reset_reason_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    qln_enum_obj_print_helper(KS_QSTR_microcontroller, print, o, kind);
}
// Defines one constant member object tied to a number. processor_reset_reason looks members up by
// that number, so the values must agree with what common_hal_mcu_processor_get_reset_reason
// returns.
#define REASON(name, value) \
    static const qln_enum_obj_t reason_##name = QLN_ENUM_MEMBER(mcu_reset_reason_type, value, KS_QSTR_##name);
// Scripts reach a member through the table below, so a new reason needs a line in both places.
REASON(POWER_ON, 0)
REASON(BROWNOUT, 1)
REASON(SOFTWARE, 2)
REASON(DEEP_SLEEP_ALARM, 3)
REASON(RESET_PIN, 4)
REASON(WATCHDOG, 5)
REASON(UNKNOWN, 6)
REASON(RESCUE_DEBUG, 7)
#undef REASON
static const ks_rom_map_elem_t reset_reason_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_POWER_ON), KS_ROM_PTR(&reason_POWER_ON)},
    {KS_ROM_QSTR(KS_QSTR_BROWNOUT), KS_ROM_PTR(&reason_BROWNOUT)},
    {KS_ROM_QSTR(KS_QSTR_SOFTWARE), KS_ROM_PTR(&reason_SOFTWARE)},
    {KS_ROM_QSTR(KS_QSTR_DEEP_SLEEP_ALARM), KS_ROM_PTR(&reason_DEEP_SLEEP_ALARM)},
    {KS_ROM_QSTR(KS_QSTR_RESET_PIN), KS_ROM_PTR(&reason_RESET_PIN)},
    {KS_ROM_QSTR(KS_QSTR_WATCHDOG), KS_ROM_PTR(&reason_WATCHDOG)},
    {KS_ROM_QSTR(KS_QSTR_UNKNOWN), KS_ROM_PTR(&reason_UNKNOWN)},
    {KS_ROM_QSTR(KS_QSTR_RESCUE_DEBUG), KS_ROM_PTR(&reason_RESCUE_DEBUG)},
};
static KS_DEFINE_CONST_DICT(reset_reason_locals_dict, reset_reason_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, KS_QSTR_ResetReason, KS_TYPE_FLAG_NONE,
                         ks_slot::print(reset_reason_print), ks_slot::locals_dict(&reset_reason_locals_dict));

// ---- RunMode --------------------------------------------------------------------------------------
extern const ks_obj_type_t mcu_run_mode_type;
static void run_mode_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t) {
    qln_singleton_print_helper(KS_QSTR_microcontroller, print, o);
}
// The four objects hold nothing but their type, so only their addresses tell them apart.
// mcu_on_next_reset depends on that, and each mode must stay an object of its own.
static const qln_singleton_obj_t run_mode_uf2 = {{&mcu_run_mode_type}}, run_mode_normal = {{&mcu_run_mode_type}},
                                 run_mode_safe_mode = {{&mcu_run_mode_type}},
                                 run_mode_bootloader = {{&mcu_run_mode_type}};
static const ks_rom_map_elem_t run_mode_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_UF2), KS_ROM_PTR(&run_mode_uf2)},
    {KS_ROM_QSTR(KS_QSTR_NORMAL), KS_ROM_PTR(&run_mode_normal)},
    {KS_ROM_QSTR(KS_QSTR_SAFE_MODE), KS_ROM_PTR(&run_mode_safe_mode)},
    {KS_ROM_QSTR(KS_QSTR_BOOTLOADER), KS_ROM_PTR(&run_mode_bootloader)},
};
static KS_DEFINE_CONST_DICT(run_mode_locals_dict, run_mode_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(mcu_run_mode_type, KS_QSTR_RunMode, KS_TYPE_FLAG_NONE, ks_slot::print(run_mode_print),
                         ks_slot::locals_dict(&run_mode_locals_dict));

// ---- Processor ------------------------------------------------------------------------------------
static ks_obj_t processor_frequency(ks_obj_t) { return ks_obj_new_int_from_uint(125000000); }
static KS_DEFINE_CONST_FUN_OBJ_1(processor_frequency_fn, processor_frequency);
static KS_DEFINE_CONST_PROPERTY_GETTER(processor_frequency_obj, &processor_frequency_fn);

// A fixed figure with no measurement behind it, just as the frequency above is fixed at 125000000.
static ks_obj_t processor_voltage(ks_obj_t) { return ks_obj_new_float(3.3f); }
static KS_DEFINE_CONST_FUN_OBJ_1(processor_voltage_fn, processor_voltage);
static KS_DEFINE_CONST_PROPERTY_GETTER(processor_voltage_obj, &processor_voltage_fn);

static ks_obj_t processor_temperature(ks_obj_t) { return ks_obj_new_float(0.0f); }
static KS_DEFINE_CONST_FUN_OBJ_1(processor_temperature_fn, processor_temperature);
static KS_DEFINE_CONST_PROPERTY_GETTER(processor_temperature_obj, &processor_temperature_fn);

// Converts the port's numeric reason into the ResetReason member with that value; 2, for instance,
// gives SOFTWARE.
static ks_obj_t processor_reset_reason(ks_obj_t) {
    return qln_enum_find(&mcu_reset_reason_type, common_hal_mcu_processor_get_reset_reason());
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_reset_reason_fn, processor_reset_reason);
static KS_DEFINE_CONST_PROPERTY_GETTER(processor_reset_reason_obj, &processor_reset_reason_fn);

// The result is 32 bytes long whatever the hardware supplies. An 8-byte device ID comes back as
// those 8 bytes followed by 24 zeros.
static ks_obj_t processor_uid(ks_obj_t) {
    constexpr size_t UID_LEN = 32;
    uint8_t id[UID_LEN];
    // Zeroed beforehand because a short ID leaves the tail unwritten, and stack contents would
    // otherwise show up in the result.
    memset(id, 0, sizeof(id));
    ssize_t n = hwinfo_get_device_id(id, sizeof(id));
    // A negative count is an error code. The buffer is cleared again in case the failed call wrote
    // part of it, and the script gets 32 zeros and no exception.
    if (n < 0) {
        printk("UID retrieval failed: %d\n", int(n));
        memset(id, 0, sizeof(id));
    } else if (size_t(n) < UID_LEN) {
        // Just a console note; the padded ID is still returned.
        printk("UID shorter %d than defined length %d\n", int(n), int(UID_LEN));
    }
    // Each read makes a new bytearray, so a script that changes one does not affect later reads.
    return ks_obj_new_bytearray(sizeof(id), id);
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_uid_fn, processor_uid);
static KS_DEFINE_CONST_PROPERTY_GETTER(processor_uid_obj, &processor_uid_fn);

static const ks_rom_map_elem_t processor_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_frequency), KS_ROM_PTR(&processor_frequency_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_reason), KS_ROM_PTR(&processor_reset_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_temperature), KS_ROM_PTR(&processor_temperature_obj)},
    {KS_ROM_QSTR(KS_QSTR_uid), KS_ROM_PTR(&processor_uid_obj)},
    {KS_ROM_QSTR(KS_QSTR_voltage), KS_ROM_PTR(&processor_voltage_obj)},
};
static KS_DEFINE_CONST_DICT(processor_locals_dict, processor_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, KS_QSTR_Processor, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&processor_locals_dict));
// The one Processor instance, published as microcontroller.cpu. The type has no make_new slot, so
// scripts cannot construct another, and the getters ignore the object they are given.
static const ks_obj_base_t processor_obj = {&mcu_processor_type};

// ---- functions ------------------------------------------------------------------------------------
static ks_obj_t mcu_delay_us(ks_obj_t delay) {
    // Negative delays must be stopped before the cast: -1 would become 4294967295 microseconds, a
    // wait of over 71 minutes.
    ks_int_t us = ks_arg_validate_int_min(ks_obj_get_int(delay), 0, KS_QSTR_delay);
    // Spins without giving up the processor, so other threads of equal or lower priority do not
    // run meanwhile.
    k_busy_wait(uint32_t(us));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

// Counts disable calls not yet matched by an enable. saved_interrupt_key is meaningful only while
// this is above zero.
static uint32_t interrupt_nesting;
static uint32_t saved_interrupt_key;

static ks_obj_t mcu_disable_interrupts(void) {
    // Only the outermost call takes the locks. A nested call would overwrite the saved key with
    // the already masked state, and the final enable would then leave interrupts off. Two disables
    // and two enables run the count 1, 2, 1, 0, and the locks are released at 0.
    if (interrupt_nesting == 0) {
        // The scheduler lock is for threads only, hence the test for interrupt context; the enable
        // side makes the same test so that the two stay paired.
        if (!k_is_in_isr()) k_sched_lock();
        saved_interrupt_key = arch_irq_lock();
    }
    interrupt_nesting++;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

static ks_obj_t mcu_enable_interrupts(void) {
    // An enable without a matching disable is treated as a fatal script error. It is caught before
    // the decrement, which would wrap the unsigned count from 0 to 4294967295.
    if (interrupt_nesting == 0) reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    if (--interrupt_nesting == 0) {
        // Released in the reverse order of locking: unlocking the scheduler can switch threads at
        // once, so the interrupt state is restored first.
        arch_irq_unlock(saved_interrupt_key);
        if (!k_is_in_isr()) k_sched_unlock();
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

// Modes are recognised by address, as the RunMode objects carry no value. SAFE_MODE records a
// request for the next reset, and an object that is none of the four modes raises an error naming
// run_mode.
static ks_obj_t mcu_on_next_reset(ks_obj_t run_mode) {
    if (run_mode == KS_OBJ_FROM_PTR(&run_mode_safe_mode)) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    } else if (run_mode != KS_OBJ_FROM_PTR(&run_mode_uf2) && run_mode != KS_OBJ_FROM_PTR(&run_mode_normal) &&
               run_mode != KS_OBJ_FROM_PTR(&run_mode_bootloader)) {
        ks_arg_error_invalid(KS_QSTR_run_mode);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

static ks_obj_t mcu_reset(void) {
    // Has to come first, because reset_cpu does not return and file data still waiting to be
    // written would be lost.
    filesystem_flush();
    reset_cpu();
}
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

extern const ks_obj_base_t nvm_bytearray_obj;

// Wraps the same table that pin printing searches, so a printed microcontroller.pin.NAME is also a
// valid way to reach that pin.
static KS_DEFINE_CONST_MODULE(mcu_pin_module, mcu_pin_globals);

// Case matters in two pairs: Pin is the type and pin the module of pin names. cpu is the
// ready-made object of type Processor. watchdog is present but None, so scripts can test it
// without an AttributeError.
static const ks_rom_map_elem_t mcu_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_microcontroller)},
    {KS_ROM_QSTR(KS_QSTR_cpu), KS_ROM_PTR(&processor_obj)},
    {KS_ROM_QSTR(KS_QSTR_delay_us), KS_ROM_PTR(&mcu_delay_us_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable_interrupts), KS_ROM_PTR(&mcu_disable_interrupts_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable_interrupts), KS_ROM_PTR(&mcu_enable_interrupts_obj)},
    {KS_ROM_QSTR(KS_QSTR_on_next_reset), KS_ROM_PTR(&mcu_on_next_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset), KS_ROM_PTR(&mcu_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_nvm), KS_ROM_PTR(&nvm_bytearray_obj)},
    {KS_ROM_QSTR(KS_QSTR_watchdog), ks_const_none},
    {KS_ROM_QSTR(KS_QSTR_ResetReason), KS_ROM_PTR(&mcu_reset_reason_type)},
    {KS_ROM_QSTR(KS_QSTR_RunMode), KS_ROM_PTR(&mcu_run_mode_type)},
    {KS_ROM_QSTR(KS_QSTR_Pin), KS_ROM_PTR(&mcu_pin_type)},
    {KS_ROM_QSTR(KS_QSTR_pin), KS_ROM_PTR(&mcu_pin_module)},
    {KS_ROM_QSTR(KS_QSTR_Processor), KS_ROM_PTR(&mcu_processor_type)},
};
static KS_DEFINE_CONST_DICT(mcu_globals, mcu_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_microcontroller, mcu_globals);
