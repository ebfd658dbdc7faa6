// The slots, their life across program runs, and the background refresh.
#include "shared-module/displayio/__init__.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/reload.h"

// Manages one static slot for a display and one for its bus, from allocation through background
// refresh to release. A slot is free while its base.type is null, and that same type tells which
// union member is live, so each function tests it before touching a member. Refresh, reset and
// garbage collection act on the slots in place, while releasing empties them.
primary_display_bus_t display_bus;
primary_display_t displays;
// Either -1 for no primary display or 0 for the single slot.
int8_t primary_display_number = -1;

primary_display_t *allocate_display(void) {
    if (displays.base.type != nullptr) return nullptr;
    // Zeroing leaves the type null, so the slot stays free until the caller sets a type. A second
    // call before that returns the same slot.
    memset(&displays, 0, sizeof(displays));
    return &displays;
}

primary_display_t *allocate_display_or_raise(void) {
    primary_display_t *d = allocate_display();
    if (d == nullptr) ks_raise_RuntimeError(KS_ERROR_TEXT("Too many displays"));
    return d;
}

primary_display_bus_t *allocate_display_bus(void) {
    if (display_bus.base.type != nullptr) return nullptr;
    memset(&display_bus, 0, sizeof(display_bus));
    return &display_bus;
}

primary_display_bus_t *allocate_display_bus_or_raise(void) {
    primary_display_bus_t *b = allocate_display_bus();
    if (b == nullptr) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Too many display busses; forgot displayio.release_displays() ?"));
    }
    return b;
}

static busdisplay_busdisplay_obj_t *bus_display(void) {
    return displays.base.type == &busdisplay_busdisplay_type ? &displays.display : nullptr;
}

void common_hal_displayio_release_displays(void) {
    // The display is released before the bus it draws through. Each type is cleared only after the
    // tests that need it to pick the right member.
    primary_display_number = -1;
    if (busdisplay_busdisplay_obj_t *d = bus_display()) busdisplay_busdisplay_release(d);
    displays.base.type = nullptr;
    if (display_bus.base.type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&display_bus.fourwire_bus);
    } else if (display_bus.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&display_bus.i2cdisplay_bus);
    }
    display_bus.base.type = nullptr;
}

ks_obj_t common_hal_displayio_get_primary_display(void) {
    if (primary_display_number == -1 || displays.base.type == nullptr) return ks_const_none;
    return KS_OBJ_FROM_PTR(&displays);
}

void common_hal_displayio_set_primary_display(ks_obj_t display) {
    if (display == ks_const_none) {
        primary_display_number = -1;
        return;
    }
    // With the slot empty, even a pointer to it is refused, so a released display cannot become
    // primary again.
    if (displays.base.type == nullptr || display != KS_OBJ_FROM_PTR(&displays)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(KS_QSTR_Display),
                                unsigned(KS_QSTR_AnyDisplay), unsigned(KS_QSTR_None),
                                unsigned(ks_obj_get_type_qstr(display)));
    }
    primary_display_number = 0;
}

void common_hal_displayio_auto_primary_display(void) {
    if (displays.base.type != nullptr) primary_display_number = 0;
}

void displayio_background(void) {
    // A pending interrupt or reload comes first, so no refresh is started that would delay it.
    if (ks_hal_is_interrupted() || autoreload_ready()) return;
    if (busdisplay_busdisplay_obj_t *d = bus_display()) busdisplay_busdisplay_background(d);
}

// Types are kept here, so the slots stay taken and display and bus live on, unlike in release.
void reset_displays(void) {
    if (display_bus.base.type == &fourwire_fourwire_type) {
        fourwire_fourwire_reset(&display_bus.fourwire_bus);
    } else if (display_bus.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_reset(&display_bus.i2cdisplay_bus);
    }
    if (busdisplay_busdisplay_obj_t *d = bus_display()) busdisplay_busdisplay_reset(d);
}

// The slots lie outside the collected heap, so pointers held in them must be reported here;
// otherwise objects reachable only through a slot could be freed while in use.
void displayio_gc_collect(void) {
    if (display_bus.base.type == &fourwire_fourwire_type) {
        fourwire_fourwire_collect_ptrs(KS_OBJ_FROM_PTR(&display_bus));
    } else if (display_bus.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_collect_ptrs(KS_OBJ_FROM_PTR(&display_bus));
    }
    if (busdisplay_busdisplay_obj_t *d = bus_display()) busdisplay_busdisplay_collect_ptrs(d);
}

uint32_t maybe_refresh_epaperdisplay(void) { return 0; }
