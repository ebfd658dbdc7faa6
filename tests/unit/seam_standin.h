// The language core's surroundings in its own test program: py/seam.h implemented over the
// C library (seam_standin.cpp), so that the core links with nothing else of the firmware.
//
// Background work is a plain queue that the check points run; the console and sys.stdout
// print into `console_text`; there is no line input (input() meets the end of input); the
// computer's files are read directly, by their own paths (lexer and import tests), and open()
// is refused; the heap never grows; a fatal reset ends the test program with a message.
#pragma once

#include <string>

#include "py/seam.h"

// One queued piece of work; a record that the test owns.
struct background_callback_t {
    void (*fun)(void *data);
    void *data;
    background_callback_t *next;
    bool queued;
};

// Queues `cb` (unless it is queued already) to run `fun(data)` at the next check point.
void background_callback_add(background_callback_t *cb, void (*fun)(void *data), void *data);
// Drops everything queued.
void background_callback_reset(void);

namespace seam_standin {

// Everything printed to the console and sys.stdout since the test program started or since
// a test cleared it.
extern std::string console_text;

}  // namespace seam_standin
