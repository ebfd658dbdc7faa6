// supervisor.runtime: the one Runtime object, its properties over the supervisor's state.
#pragma once

#include "py/obj.h"

extern const ks_obj_type_t supervisor_runtime_type;
extern const ks_obj_base_t supervisor_runtime_obj;
