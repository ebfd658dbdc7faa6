// The warnings filter, one for the whole firmware: it outlives program runs (only power-up sets
// it to print). Code that probes attributes on the user's behalf (the prompt's completion) sets it
// to WARNINGS_IGNORE meanwhile and restores it after, so a probe prints nothing.
#pragma once

#include <stdint.h>

enum warnings_action_t : uint8_t {
    WARNINGS_PRINT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
};

extern warnings_action_t warnings_action;
