// The I2C controller "i2c0" (SDA on GP4, SCL on GP5, 100 kHz unless configured faster) and the
// devices at its addresses. Each message of a transfer starts (or restarts) with the address
// byte; a device that does not acknowledge ends the transfer with a stop and -EIO, as a real
// controller reports a missing device. Bits are traced at the bus clock.
#include "rtos/host/bench/bench.h"

#include <string.h>

namespace bench {

namespace {

constexpr int SDA = 4, SCL = 5;

struct Bus {
    uint32_t frequency = 100000;
    Device *at[128];  // by 7-bit address
};
Bus i2c0;

// The waveform of one transfer, written to the trace as it goes.
struct Wave {
    uint64_t t, half;
    explicit Wave(uint32_t frequency) : t(trace_now()), half(500000000u / frequency) {}
    void edge(int pin, bool level) { trace_pin(pin, level, t); }
    void start() {
        edge(SDA, true);
        t += half / 2;
        edge(SCL, true);
        t += half / 2;
        edge(SDA, false);
        t += half / 2;
        edge(SCL, false);
    }
    void bit(bool v) {
        t += half / 4;
        edge(SDA, v);
        t += half * 3 / 4;
        edge(SCL, true);
        t += half;
        edge(SCL, false);
    }
    void byte(uint8_t b, bool ack) {
        for (int i = 7; i >= 0; i--) bit((b >> i) & 1);
        bit(!ack);
    }
    void stop() {
        t += half / 4;
        edge(SDA, false);
        t += half * 3 / 4;
        edge(SCL, true);
        t += half / 2;
        edge(SDA, true);
        trace_advance(t + half);
    }
};

int transfer(const device *, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (addr > 0x7F) return -RTOS_ENOTSUP;
    BenchLock lock;
    Device *d = i2c0.at[addr];
    Wave w(i2c0.frequency);
    bool started = false, was_read = false;
    for (uint8_t m = 0; m < num_msgs; m++) {
        i2c_msg &msg = msgs[m];
        bool read = (msg.flags & I2C_MSG_READ) != 0;
        if (!started || (msg.flags & I2C_MSG_RESTART) || read != was_read) {
            w.start();
            bool ack = d && d->kind->i2c_start && d->kind->i2c_start(d, uint8_t(addr), read);
            w.byte(uint8_t(addr << 1 | (read ? 1 : 0)), ack);
            if (!ack) {
                w.stop();
                return -RTOS_EIO;
            }
            started = true;
            was_read = read;
        }
        for (uint32_t i = 0; i < msg.len; i++) {
            if (read) {
                msg.buf[i] = d->kind->i2c_read ? d->kind->i2c_read(d) : 0xFF;
                bool last = i + 1 == msg.len && (msg.flags & I2C_MSG_STOP);
                w.byte(msg.buf[i], !last);
            } else {
                bool ack = d->kind->i2c_write && d->kind->i2c_write(d, msg.buf[i]);
                w.byte(msg.buf[i], ack);
                if (!ack) {
                    w.stop();
                    if (d->kind->i2c_stop) d->kind->i2c_stop(d);
                    return -RTOS_EIO;
                }
            }
        }
        if (msg.flags & I2C_MSG_STOP) {
            w.stop();
            if (d->kind->i2c_stop) d->kind->i2c_stop(d);
            started = false;
        }
    }
    if (started) {  // a transfer always ends the bus's use with a stop
        w.stop();
        if (d->kind->i2c_stop) d->kind->i2c_stop(d);
    }
    return 0;
}

int configure(const device *, uint32_t dev_config) {
    BenchLock lock;
    uint32_t speed = dev_config & (7u << 1);
    i2c0.frequency = speed == I2C_SPEED_FAST ? 400000 : speed == I2C_SPEED_STANDARD ? 100000 : 1000000;
    return 0;
}

const i2c_driver_api api = {transfer, configure};

}  // namespace

extern const device i2c0_device = {"i2c0", &api, nullptr};

void i2c_attach(const char *bus, uint8_t address, Device *device, const Section &s) {
    if (strcmp(bus, "i2c0") != 0) {
        fail(s, "no I2C bus named %s (the board has i2c0)", bus);
    } else if (address < 0x08 || address > 0x77) {
        fail(s, "I2C address 0x%02x is reserved: devices use 0x08 to 0x77", address);
    } else if (i2c0.at[address]) {
        fail(s, "I2C address 0x%02x is taken by %s", address, i2c0.at[address]->name);
    } else {
        i2c0.at[address] = device;
    }
}

}  // namespace bench
