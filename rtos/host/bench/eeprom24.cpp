// [[eeprom24]]: a serial EEPROM of the common 24-series kind on an I2C bus.
//
//     [[eeprom24]]
//     name = "eeprom"
//     bus = "i2c0"
//     address = 0x50
//     size = 256              # bytes: 128 (24C01) to 65536 (24C512)
//     page = 8                # bytes per write page
//     file = "eeprom.bin"     # optional: the contents, kept across restarts
//
// Up to 2 KB the chip takes one address byte and answers at size / 256 consecutive addresses
// (the high address bits select the block); larger chips take two address bytes. A write
// stops at the page boundary by wrapping within the page and is programmed at the stop
// condition; for the next 5 ms (the write cycle) the chip does not acknowledge its address.
// Reads run on from the address pointer and wrap at the end of the memory.
#include "rtos/host/bench/bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace bench {
namespace {

struct Eeprom {
    Device base;
    uint8_t base_address;
    uint32_t size, page;
    int address_bytes;
    const char *file;
    uint8_t *memory;
    uint8_t *pending;      // the page being written, applied at the stop
    uint32_t pointer;
    int address_seen;      // address bytes received since the start; -1 in a read
    uint32_t write_start;  // the page's first byte of the write in progress
    uint32_t write_len;
    uint64_t busy_until;   // ns of CLOCK_MONOTONIC
    unsigned long writes;
};

uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void save(Eeprom *e) {
    if (!e->file) return;
    FILE *f = fopen(e->file, "wb");
    if (!f) return;
    fwrite(e->memory, 1, e->size, f);
    fclose(f);
}

Device *create(const Section &s) {
    Eeprom *e = static_cast<Eeprom *>(calloc(1, sizeof(Eeprom)));
    snprintf(e->base.name, sizeof(e->base.name), "%s", get_string(s, "name", "eeprom", true));
    const char *bus = get_string(s, "bus", "i2c0", false);
    int64_t address = get_int(s, "address", 0x50, false);
    int64_t size = get_int(s, "size", 256, false);
    int64_t page = get_int(s, "page", size <= 256 ? 8 : size <= 2048 ? 16 : size <= 8192 ? 32 : 64, false);
    e->file = get_path(s, "file", false);
    if (size < 128 || size > 65536 || (size & (size - 1))) {
        fail(s, "size must be a power of two from 128 to 65536");
        return &e->base;
    }
    if (page < 1 || page > size || (page & (page - 1))) {
        fail(s, "page must be a power of two no larger than size");
        return &e->base;
    }
    e->size = uint32_t(size);
    e->page = uint32_t(page);
    e->address_bytes = size > 2048 ? 2 : 1;
    e->memory = static_cast<uint8_t *>(malloc(e->size));
    e->pending = static_cast<uint8_t *>(malloc(e->page));
    memset(e->memory, 0xFF, e->size);
    if (e->file) {
        if (FILE *f = fopen(e->file, "rb")) {
            size_t got = fread(e->memory, 1, e->size, f);
            (void)got;  // a shorter file leaves the rest erased
            fclose(f);
        }
    }
    e->base_address = uint8_t(address);
    uint32_t blocks = e->address_bytes == 1 && e->size > 256 ? e->size / 256 : 1;
    if (address & (blocks - 1)) fail(s, "a %u-byte chip needs an address that is a multiple of %u", e->size, blocks);
    for (uint32_t b = 0; b < blocks; b++) i2c_attach(bus, uint8_t(address + b), &e->base, s);
    return &e->base;
}

bool i2c_start(Device *d, uint8_t address, bool read) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    if (now_ns() < e->busy_until) return false;  // still programming: acknowledge polling
    if (e->address_bytes == 1) {
        // The block bits of the device address are the high bits of the memory address.
        uint32_t block = uint32_t(address - e->base_address) << 8;
        if (!read) e->pointer = block | (e->pointer & 0xFF);
    }
    e->address_seen = read ? -1 : 0;
    e->write_len = 0;
    return true;
}

bool i2c_write(Device *d, uint8_t byte) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    if (e->address_seen >= 0 && e->address_seen < e->address_bytes) {
        if (e->address_bytes == 2 && e->address_seen == 0) {
            e->pointer = uint32_t(byte) << 8;
        } else {
            e->pointer = (e->pointer & ~0xFFu) | byte;
        }
        e->pointer &= e->size - 1;
        e->address_seen++;
        if (e->address_seen == e->address_bytes) {
            e->write_start = e->pointer & ~(e->page - 1);
            memcpy(e->pending, e->memory + e->write_start, e->page);
        }
        return true;
    }
    uint32_t in_page = e->pointer & (e->page - 1);
    e->pending[in_page] = byte;
    e->pointer = e->write_start | ((in_page + 1) & (e->page - 1));
    e->write_len++;
    return true;
}

uint8_t i2c_read(Device *d) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    uint8_t b = e->memory[e->pointer];
    e->pointer = (e->pointer + 1) & (e->size - 1);
    return b;
}

void i2c_stop(Device *d) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    if (e->address_seen == e->address_bytes && e->write_len > 0) {
        memcpy(e->memory + e->write_start, e->pending, e->page);
        e->busy_until = now_ns() + 5000000;
        e->writes++;
        save(e);
    }
    e->address_seen = -1;
    e->write_len = 0;
}

bool command(Device *d, int argc, char **argv, Reply &r) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    if (strcmp(argv[0], "dump") != 0) return false;
    unsigned long start = argc > 1 ? strtoul(argv[1], nullptr, 0) : 0;
    unsigned long len = argc > 2 ? strtoul(argv[2], nullptr, 0) : 16;
    for (unsigned long i = start; i < start + len && i < e->size; i++) r.printf("%02x", e->memory[i]);
    return true;
}

void describe(Device *d, Reply &r) {
    Eeprom *e = reinterpret_cast<Eeprom *>(d);
    r.printf("size=%u page=%u writes=%lu pointer=0x%x", e->size, e->page, e->writes, e->pointer);
}

void flush(Device *d) { save(reinterpret_cast<Eeprom *>(d)); }

}  // namespace

extern const DeviceKind eeprom24_kind = {
    "eeprom24", create, i2c_start, i2c_write, i2c_read, i2c_stop, nullptr, nullptr, command, describe, flush,
};

}  // namespace bench
