// Status lights: the receive and transmit lights and the status brightness. This board has
// no status lights, so the calls exist and do nothing.
#pragma once

#include <stdint.h>

void toggle_rx_led(void);
void toggle_tx_led(void);
// What supervisor.runtime.rgb_status_brightness reads.
uint8_t get_status_brightness(void);
