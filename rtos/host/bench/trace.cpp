// The trace: every pin change and bus transfer as a value-change dump (IEEE 1364 VCD) with one
// wire per pin, named as on the board ("GP4"), on a time line of 10 ns steps.
//
// Pin changes are stamped with the real time since the trace opened. A bus transfer is laid out
// bit by bit at its bus's clock rate from the moment it starts, and may end later than the real
// time does (the simulated bus is faster than the real one); the time line then stays at the
// transfer's end, so that what follows comes after it and the dump stays in order.
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <time.h>

namespace bench {

namespace {

FILE *out;
uint64_t start_ns;
uint64_t cursor;        // the time line is used up to here
uint64_t written = ~uint64_t(0);  // the time of the last "#t" line
int8_t traced[PIN_COUNT];         // the last level written per pin, -1 before the first

constexpr uint64_t STEP_NS = 10;

uint64_t real_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

char id_of(int pin) { return char('!' + pin); }

}  // namespace

bool trace_open(const char *path) {
    out = fopen(path, "w");
    if (!out) {
        fprintf(stderr, "quillon: cannot write the trace %s\n", path);
        return false;
    }
    start_ns = real_ns();
    fprintf(out, "$comment quillon workbench: pins and buses $end\n$timescale %u ns $end\n$scope module board $end\n",
            unsigned(STEP_NS));
    for (int pin = 0; pin < PIN_COUNT; pin++) {
        fprintf(out, "$var wire 1 %c %s $end\n", id_of(pin), pin_name(pin));
        traced[pin] = -1;
    }
    fprintf(out, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (int pin = 0; pin < PIN_COUNT; pin++) {
        fprintf(out, "0%c\n", id_of(pin));
        traced[pin] = 0;
    }
    fprintf(out, "$end\n");
    written = 0;
    return true;
}

void trace_close(void) {
    BenchLock lock;
    if (!out) return;
    fprintf(out, "#%llu\n", (unsigned long long)(trace_now() / STEP_NS + 1));
    fclose(out);
    out = nullptr;
}

bool trace_enabled(void) { return out != nullptr; }

uint64_t trace_now(void) {
    if (!out) return 0;
    uint64_t now = real_ns() - start_ns;
    return now > cursor ? now : cursor;
}

void trace_pin(int pin, bool level, uint64_t t) {
    BenchLock lock;
    if (!out || pin < 0 || pin >= PIN_COUNT || traced[pin] == int8_t(level)) return;
    uint64_t step = t / STEP_NS;
    if (written != ~uint64_t(0) && step < written) step = written;
    if (step != written) {
        fprintf(out, "#%llu\n", (unsigned long long)step);
        written = step;
    }
    fprintf(out, "%d%c\n", level ? 1 : 0, id_of(pin));
    traced[pin] = int8_t(level);
    if (t > cursor) cursor = t;
}

void trace_advance(uint64_t t) {
    BenchLock lock;
    if (t > cursor) cursor = t;
}

}  // namespace bench
