/*
 * Puts the console group on a display as its root and runs the terminal at the display's logical
 * size, while a resize restarts the terminal without touching the root group.
 */
#include "shared-module/displayio/console_root.h"

#include "shared-module/displayio/Group.h"
#include "supervisor/shared/display.h"

void displayio_display_core_show_console(displayio_display_core_t *core) {
    displayio_group_t *splash = supervisor_splash_group();
    splash->readonly = false;
    common_hal_displayio_group_set_x(splash, 0);
    common_hal_displayio_group_set_y(splash, 0);
    splash->readonly = true;
    supervisor_start_terminal(core->width, core->height);
    if (core->current_group == splash) return;
    displayio_display_core_set_root_group(core, nullptr);
    // The console group may have sat inside a group of the program, gone with its heap.
    splash->in_group = false;
    // The in_group flag has to be clear by now, because setting the root refuses a group that is
    // still marked as held.
    displayio_display_core_set_root_group(core, splash);
}

void displayio_display_core_resize_console(displayio_display_core_t *core) {
    supervisor_stop_terminal();
    supervisor_start_terminal(core->width, core->height);
}

bool displayio_display_core_shows_console(const displayio_display_core_t *core) {
    return core->current_group == supervisor_splash_group();
}
