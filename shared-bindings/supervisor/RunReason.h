// supervisor.RunReason: why the current run started, as valued members printed
// "supervisor.RunReason.<NAME>".
#pragma once

#include "py/obj.h"
#include "supervisor/shared/run_reason.h"

extern const ks_obj_type_t supervisor_run_reason_type;

// The member for a run reason.
ks_obj_t supervisor_run_reason_member(supervisor_run_reason_t reason);
