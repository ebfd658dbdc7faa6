// The one pseudo-random generator of the program (yasmarang): four state words in static
// storage, kept across program runs, seeded from the clock on the first draw after power-up.
#pragma once

#include <stdint.h>

// Restarts the sequence: the same seed gives the same draws on every board.
void shared_modules_random_seed(uint32_t seed);
// One 32-bit draw: a handful of operations, no division, no allocation.
uint32_t shared_modules_random_draw(void);
// A draw below `n` (0 < n <= 2^32), by rejection under the smallest all-ones mask that
// covers n.
uint32_t shared_modules_random_below(uint64_t n);
// A float in [0, 1), a multiple of 2^-23, made from the draw's bits without division.
float shared_modules_random_float(void);
