// The board's identifier for version.json: the RTOS's device identifier, zero-filled to 32
// bytes when it is shorter.
#include "supervisor/shared/web_workflow/pages.h"

#include <string.h>

#include "rtos.h"

void web_board_uid(uint8_t uid[32]) {
    memset(uid, 0, 32);
    (void)hwinfo_get_device_id(uid, 32);
}
