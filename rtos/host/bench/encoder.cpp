// [[encoder]]: a quadrature rotary encoder whose two contacts connect pin_a and pin_b to ground.
// At a detent both contacts are open (the pins read high through their pull-ups); one detent
// clockwise runs the contacts (A, B) through closed-A, both closed, closed-B and back to open,
// four edges in all; anticlockwise runs the same states the other way.
//
//     [[encoder]]
//     name = "knob"
//     pin_a = "GP10"
//     pin_b = "GP11"
//
// Control: `turn knob N` (N detents; negative turns anticlockwise), `step knob N` (N single
// edges, as a contact bouncing or a knob left between detents).
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace bench {
namespace {

// The pins' levels (A << 1 | B) through one detent clockwise, from the detent's own state.
constexpr uint8_t cycle[4] = {3, 1, 0, 2};

struct Encoder {
    Device base;
    int pin_a, pin_b;
    int phase;      // index into cycle
    long detents;   // turned so far, clockwise positive
};

void apply(Encoder *e) {
    uint8_t state = cycle[e->phase];
    pin_drive(e->pin_a, (state & 2) ? DRIVE_NONE : DRIVE_LOW, &e->pin_a);
    pin_drive(e->pin_b, (state & 1) ? DRIVE_NONE : DRIVE_LOW, &e->pin_b);
}

Device *create(const Section &s) {
    Encoder *e = static_cast<Encoder *>(calloc(1, sizeof(Encoder)));
    snprintf(e->base.name, sizeof(e->base.name), "%s", get_string(s, "name", "encoder", true));
    e->pin_a = get_pin(s, "pin_a", true);
    e->pin_b = get_pin(s, "pin_b", true);
    if (e->pin_a != NO_PIN && e->pin_a == e->pin_b) fail(s, "pin_a and pin_b must differ");
    return &e->base;
}

bool command(Device *d, int argc, char **argv, Reply &r) {
    Encoder *e = reinterpret_cast<Encoder *>(d);
    bool turn = strcmp(argv[0], "turn") == 0;
    if (!turn && strcmp(argv[0], "step") != 0) return false;
    long n = argc > 1 ? strtol(argv[1], nullptr, 0) : 1;
    if (labs(n) > 10000) {
        r.printf("error: at most 10000 at a time");
        return true;
    }
    int step = n < 0 ? 3 : 1;  // -1 modulo 4
    long edges = turn ? 4 * labs(n) : labs(n);
    for (long i = 0; i < edges; i++) {
        e->phase = (e->phase + step) % 4;
        apply(e);
        // The contacts bounce apart in time as a turning knob does; the interrupt sees each edge.
        timespec pause = {0, 200000};
        nanosleep(&pause, nullptr);
    }
    if (turn) e->detents += n;
    r.printf("%s %ld", turn ? "turned" : "stepped", n);
    return true;
}

void describe(Device *d, Reply &r) { r.printf("detents=%ld", reinterpret_cast<Encoder *>(d)->detents); }

}  // namespace

extern const DeviceKind encoder_kind = {
    "encoder", create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, command, describe, nullptr,
};

}  // namespace bench
