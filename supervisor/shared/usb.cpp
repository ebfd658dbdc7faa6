// USB: nothing to set up per run on this board.
#include "supervisor/shared/usb.h"

void usb_set_defaults(void) {}
void usb_setup_with_vm(void) {}
