// What the console does with each byte as it arrives, before the main thread reads it.
#pragma once

#include <stdint.h>

// Called from the receive interrupt for every byte.
void serial_input_received(uint8_t c);
