// The interpreter's entry points beyond ks_execute_bytecode (py/bc.h).
#pragma once

#include "py/bc.h"

// How this build's interpreter dispatches: "computed goto" or "switch".
extern const char ks_vm_dispatch_form[];

#ifdef QLN_HOST
// The same interpreter with switch dispatch (py/vm_switch.cpp), for the tests.
ks_vm_return_kind_t ks_execute_bytecode_switch(ks_code_state_t *code_state, ks_obj_t inject_exc);
extern const char ks_vm_switch_dispatch_form[];
#endif
