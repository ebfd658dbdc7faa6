// [[i2c_registers]]: a sensor or controller chip seen as 256 byte-wide registers, the way most
// I2C sensors are: the first byte written sets the register pointer, further bytes are written
// into consecutive registers, reads come from consecutive registers. The wiring file gives the
// registers' starting values; the control socket changes them as the measured world does.
//
//     [[i2c_registers]]
//     name = "env"
//     bus = "i2c0"
//     address = 0x76
//     registers = [[0xD0, 0x60], [0xFA, 0x80]]
//     read_only = [0xD0]          # optional: registers that ignore writes
//
// Control: `set env REG VALUE`, `get env REG`.
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {
namespace {

struct Registers {
    Device base;
    uint8_t value[256];
    bool read_only[256];
    uint8_t pointer;
    bool pointer_set;  // the first byte of this write set the pointer
    unsigned long reads, writes;
};

Device *create(const Section &s) {
    Registers *r = static_cast<Registers *>(calloc(1, sizeof(Registers)));
    snprintf(r->base.name, sizeof(r->base.name), "%s", get_string(s, "name", "registers", true));
    const char *bus = get_string(s, "bus", "i2c0", false);
    int64_t address = get_int(s, "address", 0, true);
    int64_t pairs[256][2];
    int n = get_int_pairs(s, "registers", pairs, 256);
    for (int i = 0; i < n; i++) {
        if (pairs[i][0] < 0 || pairs[i][0] > 255 || pairs[i][1] < 0 || pairs[i][1] > 255) {
            fail(s, "registers and their values are bytes: 0 to 255");
            break;
        }
        r->value[pairs[i][0]] = uint8_t(pairs[i][1]);
    }
    int64_t ro[256];
    int n_ro = get_int_array(s, "read_only", ro, 256);
    for (int i = 0; i < n_ro; i++) {
        if (ro[i] >= 0 && ro[i] <= 255) r->read_only[ro[i]] = true;
    }
    if (address >= 0 && address < 128) {
        i2c_attach(bus, uint8_t(address), &r->base, s);
    } else {
        fail(s, "address must be a 7-bit I2C address");
    }
    return &r->base;
}

bool i2c_start(Device *d, uint8_t, bool) {
    reinterpret_cast<Registers *>(d)->pointer_set = false;
    return true;
}

bool i2c_write(Device *d, uint8_t byte) {
    Registers *r = reinterpret_cast<Registers *>(d);
    if (!r->pointer_set) {
        r->pointer = byte;
        r->pointer_set = true;
        return true;
    }
    if (!r->read_only[r->pointer]) r->value[r->pointer] = byte;
    r->pointer++;
    r->writes++;
    return true;
}

uint8_t i2c_read(Device *d) {
    Registers *r = reinterpret_cast<Registers *>(d);
    r->reads++;
    return r->value[r->pointer++];
}

bool command(Device *d, int argc, char **argv, Reply &reply) {
    Registers *r = reinterpret_cast<Registers *>(d);
    bool set = strcmp(argv[0], "set") == 0;
    if (!set && strcmp(argv[0], "get") != 0) return false;
    char *end;
    unsigned long reg = argc > 1 ? strtoul(argv[1], &end, 0) : 256;
    if (reg > 255) {
        reply.printf("error: a register number 0 to 255 is needed");
        return true;
    }
    if (set) {
        unsigned long v = argc > 2 ? strtoul(argv[2], &end, 0) : 256;
        if (v > 255) {
            reply.printf("error: a value 0 to 255 is needed");
            return true;
        }
        BenchLock lock;
        r->value[reg] = uint8_t(v);
    }
    reply.printf("0x%02x", r->value[reg]);
    return true;
}

void describe(Device *d, Reply &reply) {
    Registers *r = reinterpret_cast<Registers *>(d);
    reply.printf("pointer=0x%02x reads=%lu writes=%lu", r->pointer, r->reads, r->writes);
}

}  // namespace

extern const DeviceKind registers_kind = {
    "i2c_registers", create, i2c_start, i2c_write, i2c_read, nullptr, nullptr, nullptr, command, describe, nullptr,
};

}  // namespace bench
