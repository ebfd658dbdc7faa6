// The Python type of supervisor.status_bar, "Status_Bar": the attributes console and
// display, readable as bools and writable with any object's truth value.
#pragma once

#include "py/obj.h"

extern const ks_obj_type_t supervisor_status_bar_type;
