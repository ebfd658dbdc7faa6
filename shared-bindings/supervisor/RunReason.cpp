// The run-reason members: constant records of a value and a name, listed by the type's table
// in value order.
#include "shared-bindings/supervisor/RunReason.h"

#include "py/print.h"
#include "py/runtime.h"

// Represents each run reason as a constant object, so looking one up allocates nothing and gives
// the same object each time. The lookup matches on the stored number, printing uses the stored
// name, and the type's own table points at the same records.
struct run_reason_member_t {
    // Has to stay the first field, since the runtime finds an object's type at its start.
    ks_obj_base_t base;
    int16_t value;
    uint16_t name;
};

// The type's table below refers to these records by index, so reordering them means changing both
// tables.
static const run_reason_member_t members[] = {
    {{&supervisor_run_reason_type}, RUN_REASON_STARTUP, KS_QSTR_STARTUP},
    {{&supervisor_run_reason_type}, RUN_REASON_AUTO_RELOAD, KS_QSTR_AUTO_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_SUPERVISOR_RELOAD, KS_QSTR_SUPERVISOR_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_REPL_RELOAD, KS_QSTR_REPL_RELOAD},
};

ks_obj_t supervisor_run_reason_member(supervisor_run_reason_t reason) {
    for (const run_reason_member_t &m : members) {
        if (m.value == reason) {
            return KS_OBJ_FROM_PTR(&m);
        }
    }
    // A reason without a record yields None and raises nothing.
    return ks_const_none;
}

static void run_reason_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    const auto *m = KS_OBJ_TO_PTR<const run_reason_member_t>(self);
    ks_printf(print, "%q.%q.%q", unsigned(KS_QSTR_supervisor), unsigned(KS_QSTR_RunReason), unsigned(m->name));
}

static const ks_rom_map_elem_t run_reason_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_STARTUP), KS_ROM_PTR(&members[0])},
    {KS_ROM_QSTR(KS_QSTR_AUTO_RELOAD), KS_ROM_PTR(&members[1])},
    {KS_ROM_QSTR(KS_QSTR_SUPERVISOR_RELOAD), KS_ROM_PTR(&members[2])},
    {KS_ROM_QSTR(KS_QSTR_REPL_RELOAD), KS_ROM_PTR(&members[3])},
};
static KS_DEFINE_CONST_DICT(run_reason_locals_dict, run_reason_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, KS_QSTR_RunReason, KS_TYPE_FLAG_NONE,
                         ks_slot::print(run_reason_print), ks_slot::locals_dict(&run_reason_locals_dict));
