// What the console does with each byte as it arrives, before the main thread reads it.
#pragma once

#include <stdint.h>

// Called from the receive interrupt for every byte, after it was queued. True when the
// byte was the armed interrupt character: the keyboard interrupt is scheduled and the
// caller drops everything queued so far, this byte included, so that keys typed ahead of
// the interrupt do not reach the prompt that follows.
bool serial_input_received(uint8_t c);
// The executor armed (or, with -1, disarmed) the interrupt character: the USB console looks out
// for it as bytes arrive, ahead of the queue, so it also stops a program that reads nothing.
void serial_input_interrupt_char_changed(int c);
