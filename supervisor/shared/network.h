// What the run cycle needs of the network layers.
#pragma once

void socketpool_user_reset(void);
void wifi_user_reset(void);
void wifi_gc_collect(void);
