// The board's identifier for version.json: the flash chip's unique identifier once the port
// reads it; until then all zeros.
#include "supervisor/shared/web_workflow/pages.h"

#include <string.h>

void web_board_uid(uint8_t uid[32]) { memset(uid, 0, 32); }
