// The warnings filter, one for the whole firmware: it outlives program runs (only power-up sets
// it to print), and the prompt's completion turns it to ignore while it probes attributes.
#pragma once

#include <stdint.h>

enum warnings_action_t : uint8_t {
    WARNINGS_PRINT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
};

extern warnings_action_t warnings_action;
