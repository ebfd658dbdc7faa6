// The type of types and user classes' hooks that the generic operations need.
#pragma once

#include "py/obj.h"

// Whether an instance of a user class is callable (its class defines __call__).
bool ks_obj_instance_is_callable(ks_obj_t o);
