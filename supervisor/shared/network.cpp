// The network: no radio is brought up until the Wi-Fi layer lands.
#include "supervisor/shared/network.h"

void socketpool_user_reset(void) {}
void wifi_user_reset(void) {}
void wifi_gc_collect(void) {}
