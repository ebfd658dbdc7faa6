// The SD card's SPI-mode protocol: command frames with their CRC-7, the start-up that finds a
// version 1 or 2 card and its addressing, the CSD's size, single and multi-block reads and
// writes with their tokens, and a multi-block write left open across calls so that sequential
// writes continue it.
//
// Every operation takes the SPI bus's lock for its whole length (a display refresh on the same
// bus waits for it), runs with chip select low and ends with one byte clocked with chip select
// high. Results are 0 or negative error numbers; the card's own failures are -5, blocks past the
// card's end -22, a bus that cannot be had or a card that stays busy -116.
#include "shared-bindings/sdcardio/SDCard.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/shared/tick.h"

#include <string.h>

namespace {

constexpr int E_IO = -5, E_AGAIN = -11, E_INVAL = -22, E_TIMEDOUT = -116;
constexpr uint32_t BLOCK = 512;
constexpr uint32_t START_CLOCK = 250000;
constexpr uint8_t TOKEN_DATA = 0xFE, TOKEN_MULTI_WRITE = 0xFC, TOKEN_STOP_TRAN = 0xFD;

uint8_t crc7(const uint8_t *data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t d = data[i];
        for (int b = 0; b < 8; b++) {
            crc <<= 1;
            if ((d ^ crc) & 0x80) crc ^= 0x09;  // x^7 + x^3 + 1
            d <<= 1;
        }
    }
    return crc & 0x7F;
}

bool exchange(sdcardio_sdcard_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    return common_hal_busio_spi_transfer(self->bus, out, in, len);
}

// Reads bytes, sending 0xFF.
bool read_bytes(sdcardio_sdcard_obj_t *self, uint8_t *buf, size_t len) {
    return common_hal_busio_spi_read(self->bus, buf, len, 0xFF);
}

int read_byte(sdcardio_sdcard_obj_t *self) {
    static const uint8_t ff = 0xFF;
    uint8_t b;
    return exchange(self, &ff, &b, 1) ? b : -1;
}

bool write_bytes(sdcardio_sdcard_obj_t *self, const uint8_t *buf, size_t len) {
    return common_hal_busio_spi_write(self->bus, buf, len);
}

// Polls bytes until `done` accepts one or `ms` pass; the byte, or -1.
template <typename Done>
int poll_byte(sdcardio_sdcard_obj_t *self, uint32_t ms, Done done) {
    uint64_t deadline = supervisor_ticks_ms64() + ms;
    do {
        int b = read_byte(self);
        if (b < 0) return -1;
        if (done(uint8_t(b))) return b;
    } while (supervisor_ticks_ms64() <= deadline);
    return -1;
}

bool wait_ready(sdcardio_sdcard_obj_t *self, uint32_t ms) {
    return poll_byte(self, ms, [](uint8_t b) { return b == 0xFF; }) >= 0;
}

void set_cs(sdcardio_sdcard_obj_t *self, bool level) { digitalinout_set_value(self->cs, level); }

int end_multiblock_write(sdcardio_sdcard_obj_t *self);

int cmd(sdcardio_sdcard_obj_t *self, uint8_t index, uint32_t arg, uint8_t *response, size_t response_len,
        bool data_block, bool wait) {
    if (self->in_cmd25 && end_multiblock_write(self) != 0) return E_IO;
    uint8_t frame[6] = {uint8_t(0x40 | index), uint8_t(arg >> 24), uint8_t(arg >> 16), uint8_t(arg >> 8), uint8_t(arg), 0};
    frame[5] = uint8_t(crc7(frame, 5) << 1 | 1);
    if (wait && !wait_ready(self, 300)) return E_TIMEDOUT;
    if (!write_bytes(self, frame, sizeof(frame))) return E_IO;
    int r = poll_byte(self, 500, [](uint8_t b) { return (b & 0x80) == 0; });
    if (r < 0) return E_IO;
    if (response) {
        if (data_block && poll_byte(self, 500, [](uint8_t b) { return b == TOKEN_DATA; }) < 0) return E_IO;
        if (!read_bytes(self, response, response_len)) return E_IO;
        if (data_block) {
            uint8_t crc[2];
            if (!read_bytes(self, crc, 2)) return E_IO;
        }
    }
    return r;
}

// Closes an open multi-block write: the stop token, then the card programs (busy, MISO low)
// until it is ready again.
int end_multiblock_write(sdcardio_sdcard_obj_t *self) {
    self->in_cmd25 = false;
    static const uint8_t stop[2] = {TOKEN_STOP_TRAN, 0xFF};
    if (!write_bytes(self, stop, sizeof(stop))) return E_IO;
    return poll_byte(self, 500, [](uint8_t b) { return b != 0x00; }) < 0 ? E_IO : 0;
}

// Sectors from the CSD register; false for a structure this driver does not know or a size
// past 2^32 - 1 blocks.
bool sectors_from_csd(const uint8_t *csd, uint32_t *sectors) {
    uint64_t n;
    if ((csd[0] >> 6) == 1) {
        uint64_t c_size = uint64_t(csd[7] & 0x3F) << 16 | uint64_t(csd[8]) << 8 | csd[9];
        n = (c_size + 1) * 1024;
    } else if ((csd[0] >> 6) == 0) {
        unsigned read_bl_len = csd[5] & 0x0F;
        uint64_t c_size = uint64_t(csd[6] & 3) << 10 | uint64_t(csd[7]) << 2 | csd[8] >> 6;
        unsigned mult = unsigned(csd[9] & 3) << 1 | csd[10] >> 7;
        unsigned shift = mult + 2 + read_bl_len;
        if (shift < 9) return false;
        n = (c_size + 1) << (shift - 9);
    } else {
        return false;
    }
    if (n > 0xFFFFFFFFu) return false;
    *sectors = uint32_t(n);
    return true;
}

// Takes the bus for one operation. The card refuses only when its program's heap is gone (the
// object itself is then no longer valid): while a run ends, files on the card are still flushed.
int lock_and_configure_bus(sdcardio_sdcard_obj_t *self) {
    if (!self->bus) return E_TIMEDOUT;
    if (!self->persistent_mount && !gc_ptr_on_heap(self)) return E_TIMEDOUT;
    if (!common_hal_busio_spi_wait_for_lock(self->bus, 250)) return E_TIMEDOUT;
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    set_cs(self, false);
    return 0;
}

void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t *self) {
    set_cs(self, true);
    (void)read_byte(self);
    common_hal_busio_spi_unlock(self->bus);
}

// The card's start-up; 0 or the text of the failure.
ks_rom_error_text_t start_card(sdcardio_sdcard_obj_t *self) {
    int r = -1;
    for (int i = 0; i < 5 && r != 1; i++) r = cmd(self, 0, 0, nullptr, 0, false, true);
    if (r != 1) return KS_ERROR_TEXT("no SD card");
    uint8_t reply[4];
    r = cmd(self, 8, 0x1AA, reply, 4, false, true);
    if (r == 1) {
        uint64_t deadline = supervisor_ticks_ms64() + 500;
        bool ready = false;
        while (!ready && supervisor_ticks_ms64() < deadline) {
            ks_hal_delay_ms(50);
            cmd(self, 58, 0, reply, 4, false, true);
            cmd(self, 55, 0, nullptr, 0, false, true);
            ready = cmd(self, 41, 0x40000000, nullptr, 0, false, true) == 0;
        }
        if (!ready) return KS_ERROR_TEXT("timeout waiting for v2 card");
        if (cmd(self, 58, 0, reply, 4, false, true) == 0 && (reply[0] & 0x40)) self->cdv = 1;
    } else if (r == 5) {
        uint64_t deadline = supervisor_ticks_ms64() + 500;
        bool ready = false;
        while (!ready && supervisor_ticks_ms64() < deadline) {
            cmd(self, 55, 0, nullptr, 0, false, true);
            ready = cmd(self, 41, 0, nullptr, 0, false, true) == 0;
        }
        if (!ready) return KS_ERROR_TEXT("timeout waiting for v1 card");
    } else {
        return KS_ERROR_TEXT("couldn't determine SD card version");
    }
    uint8_t csd[16];
    if (cmd(self, 9, 0, csd, sizeof(csd), true, true) != 0) return KS_ERROR_TEXT("no response from SD card");
    if (csd[0] > 0x7F || !sectors_from_csd(csd, &self->sectors)) {
        return KS_ERROR_TEXT("SD card CSD format not supported");
    }
    if (cmd(self, 16, BLOCK, nullptr, 0, false, true) != 0) return KS_ERROR_TEXT("can't set 512 block size");
    return nullptr;
}

// The card address of a run of blocks, after checking that they lie on the card.
int address_of(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint32_t nblocks, uint32_t *address) {
    uint64_t end = uint64_t(start_block) + nblocks;
    uint64_t a = uint64_t(start_block) * self->cdv;
    if (end > self->sectors || a > 0xFFFFFFFFu) return E_INVAL;
    *address = uint32_t(a);
    return 0;
}

int read_locked(sdcardio_sdcard_obj_t *self, uint32_t address, uint8_t *buf, uint32_t nblocks) {
    if (nblocks == 1) return cmd(self, 17, address, buf, BLOCK, true, true) == 0 ? 0 : E_IO;
    int r = cmd(self, 18, address, nullptr, 0, false, true);
    bool failed = r != 0;
    for (uint32_t i = 0; i < nblocks && !failed; i++) {
        uint8_t crc[2];
        failed = poll_byte(self, 500, [](uint8_t b) { return b == TOKEN_DATA; }) < 0 ||
                 !read_bytes(self, buf + i * BLOCK, BLOCK) || !read_bytes(self, crc, 2);
    }
    // The stop command ends the transfer either way; a missing token or a refused CMD18 fails
    // the read whatever CMD12 answers.
    int stop = cmd(self, 12, 0, nullptr, 0, false, false);
    if (stop >= 0) (void)wait_ready(self, 500);
    return failed || stop != 0 ? E_IO : 0;
}

int write_locked(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint32_t address, const uint8_t *buf,
                 uint32_t nblocks) {
    if (!(self->in_cmd25 && self->next_block == start_block)) {
        int r = cmd(self, 25, address, nullptr, 0, false, true);
        if (r != 0) return r < 0 ? r : E_IO;
        self->in_cmd25 = true;
    }
    for (uint32_t i = 0; i < nblocks; i++) {
        self->next_block = start_block + i;
        if (!wait_ready(self, 300)) {
            self->in_cmd25 = false;
            return E_TIMEDOUT;
        }
        static const uint8_t token = TOKEN_MULTI_WRITE, crc[2] = {0xFF, 0xFF};
        bool sent = write_bytes(self, &token, 1) && write_bytes(self, buf + i * BLOCK, BLOCK) && write_bytes(self, crc, 2);
        int response = sent ? poll_byte(self, 500, [](uint8_t b) { return (b & 0x11) == 1; }) : -1;
        bool accepted = response >= 0 && (response & 0x1F) == 5 &&
                        poll_byte(self, 500, [](uint8_t b) { return b != 0x00; }) >= 0;
        if (!accepted) {
            // No or a bad data response: the card is told the write is over before failing.
            (void)end_multiblock_write(self);
            return E_IO;
        }
    }
    self->next_block = start_block + nblocks;
    return 0;
}

}  // namespace

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ks_obj_t cs_pin,
                                          uint32_t baudrate) {
    self->bus = bus;
    self->persistent_mount = false;
    self->cs = digitalinout_protocol_from_pin(cs_pin, KS_QSTR_cs, false, false, &self->own_cs);
    digitalinout_switch_to_output(self->cs, true, DRIVE_MODE_PUSH_PULL);
    self->cdv = BLOCK;
    self->sectors = 0;
    self->in_cmd25 = false;
    self->baudrate = START_CLOCK;
    if (lock_and_configure_bus(self) != 0) {
        self->bus = nullptr;
        if (self->own_cs) digitalinout_deinit(self->cs);
        ks_raise_OSError(-E_AGAIN);
    }
    set_cs(self, true);
    static const uint8_t ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    (void)write_bytes(self, ones, sizeof(ones));
    set_cs(self, false);
    ks_rom_error_text_t failure = start_card(self);
    extraclock_and_unlock_bus(self);
    if (failure) {
        self->bus = nullptr;
        if (self->own_cs) digitalinout_deinit(self->cs);
        ks_raise_OSError_msg(failure);
    }
    self->baudrate = baudrate;
}

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) { return self->bus == nullptr; }

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!self->in_cmd25) return 0;
    int r = lock_and_configure_bus(self);
    if (r != 0) return r;
    r = end_multiblock_write(self);
    extraclock_and_unlock_bus(self);
    return r;
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (!self->bus) return;
    (void)common_hal_sdcardio_sdcard_sync(self);
    self->bus = nullptr;
    if (self->own_cs) digitalinout_deinit(self->cs);
}

uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) { return self->sectors; }

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf,
                                          uint32_t nblocks) {
    uint32_t address;
    int r = address_of(self, start_block, nblocks, &address);
    if (r != 0 || nblocks == 0) return r;
    r = lock_and_configure_bus(self);
    if (r != 0) return r;
    r = read_locked(self, address, buf, nblocks);
    extraclock_and_unlock_bus(self);
    return r;
}

int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, const uint8_t *buf,
                                           uint32_t nblocks) {
    uint32_t address;
    int r = address_of(self, start_block, nblocks, &address);
    if (r != 0 || nblocks == 0) return r;
    r = lock_and_configure_bus(self);
    if (r != 0) return r;
    r = write_locked(self, start_block, address, buf, nblocks);
    if (r != 0) self->in_cmd25 = false;
    extraclock_and_unlock_bus(self);
    return r;
}

uint32_t sdcardio_sdcard_readblocks(void *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    return uint32_t(common_hal_sdcardio_sdcard_readblocks(static_cast<sdcardio_sdcard_obj_t *>(self), start_block,
                                                          buf, nblocks));
}

uint32_t sdcardio_sdcard_writeblocks(void *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    return uint32_t(common_hal_sdcardio_sdcard_writeblocks(static_cast<sdcardio_sdcard_obj_t *>(self), start_block,
                                                           buf, nblocks));
}

bool sdcardio_sdcard_ioctl(void *self_in, uint32_t cmd, uint32_t, uint32_t *out) {
    sdcardio_sdcard_obj_t *self = static_cast<sdcardio_sdcard_obj_t *>(self_in);
    *out = 0;
    switch (cmd) {
        case 2:  // deinit
        case 3:  // sync
            return common_hal_sdcardio_sdcard_sync(self) == 0;
        case 4:
            *out = self->sectors;
            return true;
        case 5:
            *out = BLOCK;
            return true;
        default:
            return false;
    }
}
