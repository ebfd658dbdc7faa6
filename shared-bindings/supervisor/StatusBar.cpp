// Status_Bar: two attributes over the shared module's getters and setters. The module
// `supervisor` lists the one instance as status_bar.
#include "shared-bindings/supervisor/StatusBar.h"

#include "shared-module/supervisor/StatusBar.h"

// Handles reads and writes of both attributes in one function: dest[0] tells which is wanted, and
// what is left in dest is the answer.
static void status_bar_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    supervisor_status_bar_obj_t *self = KS_OBJ_TO_PTR<supervisor_status_bar_obj_t>(self_in);
    bool is_console = attr == KS_QSTR_console;
    if (!is_console && attr != KS_QSTR_display) {
        return;  // no such attribute
    }
    // An empty dest[0] asks for a read.
    if (dest[0] == KS_OBJ_NULL) {
        bool on = is_console ? shared_module_supervisor_status_bar_get_console(self)
                             : shared_module_supervisor_status_bar_get_display(self);
        dest[0] = ks_obj_new_bool(on);
        return;
    }
    // A delete arrives with dest[1] empty; it skips this block and leaves dest as it was, so it is
    // not marked as stored.
    if (dest[0] == KS_OBJ_SENTINEL && dest[1] != KS_OBJ_NULL) {
        bool on = ks_obj_is_true(dest[1]);
        if (is_console) {
            shared_module_supervisor_status_bar_set_console(self, on);
        } else {
            shared_module_supervisor_status_bar_set_display(self, on);
        }
        dest[0] = KS_OBJ_NULL;  // stored
    }
}

KS_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, KS_QSTR_Status_Bar, KS_TYPE_FLAG_NONE,
                         ks_slot::attr(status_bar_attr));
