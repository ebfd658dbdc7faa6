// The workbench: the simulator's model of what is wired to the board's pins.
//
// The bench holds the board's 33 pins (chip GPIO 0-29, the radio chip's 3), the bus devices
// the firmware finds by name ("gpio0", "gpio_cyw43", "i2c0", "spi0", "uart0") and the devices
// of the wiring file attached to them. A device is a record whose first field points to its
// kind's table of callbacks: I2C bytes at its address, SPI bytes while its chip select is low,
// pin changes it watches, and control-socket commands. One recursive lock (BenchLock) guards
// all of it, whichever thread comes in: the firmware's, the control socket's, a UART reader,
// an SPI transfer. Callbacks run with the lock held and must not wait for the firmware.
//
// A new kind of device is one file that defines its DeviceKind record and one row in
// kinds.cpp; README.md in this folder describes the interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos.h"

namespace bench {

// ---- pins --------------------------------------------------------------------------------
constexpr int CHIP_PINS = 30;                  // pins 0-29: "GP0" .. "GP29"
constexpr int RADIO_PINS = 3;                  // pins 30-32: "WL_GPIO0" .. "WL_GPIO2"
constexpr int PIN_COUNT = CHIP_PINS + RADIO_PINS;
constexpr int NO_PIN = -1;

// Pin number of a name in the wiring file ("GP15", "GPIO15", "15", "WL_GPIO1"), or NO_PIN.
int pin_by_name(const char *name);
const char *pin_name(int pin);

// What a device does to a pin: nothing, or pull it low or high like a switch contact.
enum Drive : int8_t { DRIVE_NONE = -1, DRIVE_LOW = 0, DRIVE_HIGH = 1 };
void pin_drive(int pin, Drive drive, const void *driver);
// The level on the wire, from the board's output, the devices' drive and the pull.
bool pin_level(int pin);
// Whether the board drives the pin as an output.
bool pin_is_output(int pin);

struct Device;
// Calls the device's pin_changed whenever the level of `pin` changes.
void pin_watch(int pin, Device *device);

// ---- the device model ----------------------------------------------------------------------
// One `[[kind]]` table of the wiring file: its keys in file order.
struct Value;
struct Section {
    const char *kind;
    int line;               // where the table starts, for messages
    int count;
    const char *const *keys;
    const Value *const *values;
};

// Reading a section's keys; each reports a missing or mistyped key through fail() and then
// returns the fallback. `required` keys fail when absent.
const char *get_string(const Section &s, const char *key, const char *fallback, bool required);
int64_t get_int(const Section &s, const char *key, int64_t fallback, bool required);
bool get_bool(const Section &s, const char *key, bool fallback);
int get_pin(const Section &s, const char *key, bool required);
// Pairs of integers: `key = [[a, b], ...]`; returns how many were stored.
int get_int_pairs(const Section &s, const char *key, int64_t (*pairs)[2], int max);
// Integers: `key = [a, b, ...]`; returns how many were stored.
int get_int_array(const Section &s, const char *key, int64_t *out, int max);
// A file named in the wiring file; a relative path is taken from the wiring file's folder.
const char *get_path(const Section &s, const char *key, bool required);
// Reports a wiring fault (the simulator stops at start with the message).
void fail(const Section &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

struct DeviceKind;
struct Device {
    const DeviceKind *kind;
    char name[32];
    Device *next;
};

// A reply buffer for control-socket commands.
struct Reply {
    char *text;
    size_t cap;
    size_t len;
    void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

struct DeviceKind {
    const char *name;  // the wiring file's section name: [[name]]
    // Builds the device from its section (reporting faults with fail()), attaches it to its
    // pins or bus, and returns it (allocated with calloc), or null for a section that only
    // configures the bench.
    Device *(*create)(const Section &section);

    // I2C, for a device on an I2C bus: a start or repeated start with one of this device's
    // addresses (true acknowledges), each byte written (true acknowledges), each byte read, the
    // stop.
    bool (*i2c_start)(Device *d, uint8_t address, bool read);
    bool (*i2c_write)(Device *d, uint8_t byte);
    uint8_t (*i2c_read)(Device *d);
    void (*i2c_stop)(Device *d);

    // SPI, for a device on an SPI bus: one byte exchanged while its chip select is low.
    uint8_t (*spi_byte)(Device *d, uint8_t mosi);

    // A watched pin changed level (pin_watch).
    void (*pin_changed)(Device *d, int pin, bool level);

    // A control-socket command addressed to the device: argv[0] is the verb. Returns false
    // for a verb the kind does not know.
    bool (*command)(Device *d, int argc, char **argv, Reply &reply);
    // One line of state for `state NAME`.
    void (*describe)(Device *d, Reply &reply);
    // Writes what the device keeps (EEPROM contents, disk image) back to its file.
    void (*flush)(Device *d);
};

// The table of kinds (kinds.cpp), ended by a record with a null name.
extern const DeviceKind *const device_kinds[];

Device *device_by_name(const char *name);
// Devices on an I2C bus by address, on an SPI bus by chip select (low selects); `bus` names
// the bus device ("i2c0", "spi0"), and a fault is reported against the section. A chip
// select is active low unless `cs_active_high` (as memory LCDs take it).
void i2c_attach(const char *bus, uint8_t address, Device *device, const Section &s);
void spi_attach(const char *bus, int cs_pin, Device *device, const Section &s, bool cs_active_high = false);

// ---- the whole bench --------------------------------------------------------------------
struct BenchLock {
    BenchLock();
    ~BenchLock();
    BenchLock(const BenchLock &) = delete;
};

// Reads the wiring file; false (after printing why) when it has faults.
bool load_wiring(const char *path);
// The folder of the wiring file, for relative paths.
const char *wiring_folder(void);
// Adds a built device to the bench's list.
void add_device(Device *device);
Device *first_device(void);

// The bench's own devices, found by the firmware by name.
const device *bus_device(const char *name);

// The trace (trace.cpp): a value-change dump of pins and buses on one time line in nanoseconds.
bool trace_open(const char *path);
void trace_close(void);
bool trace_enabled(void);
// The time line's present: the later of the real time and the end of the last recorded transfer.
uint64_t trace_now(void);
// Records a level at time t (ns) on a pin; times must not go back (later ones win).
void trace_pin(int pin, bool level, uint64_t t);
// Marks the time line as used up to t.
void trace_advance(uint64_t t);

// The control socket (control.cpp).
bool control_start(const char *path);
void control_stop(void);

}  // namespace bench
