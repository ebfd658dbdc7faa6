// Status lights of this board: none. init_rxtx_leds (the port layer) is empty as well.
#include "supervisor/shared/status_leds.h"

void toggle_rx_led(void) {}
void toggle_tx_led(void) {}
uint8_t get_status_brightness(void) { return 0; }
