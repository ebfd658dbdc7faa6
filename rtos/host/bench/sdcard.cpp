// [[sdcard]]: an SD card in SPI mode on an SPI bus, its blocks kept in a disk-image file.
//
//     [[sdcard]]
//     name = "sd"
//     bus = "spi0"
//     cs = "GP17"
//     image = "sd.img"          # a multiple of 512 bytes (mkfs.fat -C sd.img 8192 makes one)
//     capacity = "high"         # "high": SDHC, block addressed; "standard": SDSC v2, byte addressed
//     version = 2               # 1: an old card that does not know CMD8 (always byte addressed)
//     csd = [0x40, ...]         # optional: 16 bytes that replace the card's own CSD
//     noise = 7                 # optional: a broken card that answers pseudo-random bytes
//
// The card speaks the SPI-mode protocol: each command frame (0x40 | index, four argument bytes,
// CRC) is answered after one byte's delay with R1 (and the R3 or R7 bytes of CMD58 and CMD8);
// CMD9, CMD17 and CMD18 send data blocks (after a byte's access delay: the 0xFE token, the data,
// two CRC bytes) until CMD12 ends a multi-block read; CMD24 and CMD25 take blocks behind the 0xFE
// and 0xFC tokens, answer each with the data response 0x05 and hold MISO low while "programming",
// and 0xFD ends a multi-block write. Initialisation takes a few ACMD41 polls. The card keeps its
// state while it is deselected, as real cards do. Blocks written go to the image at once.
//
// Control: `remove sd` (the card stops answering: MISO stays high), `insert sd` (a fresh card,
// not initialised), `fault sd tokens N` (a multi-block read sends N blocks, then no more tokens),
// `fault sd dataresp` (no data response after a written block), `fault sd none`.
#include "rtos/host/bench/bench.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {
namespace {

enum Mode : uint8_t {
    COMMAND,      // waiting for a command frame
    READING,      // CMD18: blocks flow until CMD12
    WRITE_TOKEN,  // CMD24 / CMD25: waiting for a data token
    WRITE_DATA,   // receiving a block and its CRC
};

struct SdCard {
    Device base;
    int fd;
    uint32_t image_blocks;
    bool high_capacity;
    int version;
    uint8_t csd[16];
    bool present;
    bool initialised;
    int acmd41_polls;
    bool app_command;  // the previous command was CMD55
    uint8_t frame[6];
    int frame_len;
    Mode mode;
    bool multi_write;
    uint32_t block;          // the next block of a read or write
    uint8_t data[514];
    int data_len;
    uint8_t out[600];        // bytes waiting to go out on MISO
    int out_head, out_len;
    int busy;                // bytes of busy (0x00) after the queue
    int fault_tokens;        // -1: none; else blocks a multi-block read sends
    int blocks_sent;         // in the current multi-block read
    bool fault_dataresp;
    uint32_t noise;          // xorshift state of a card that answers noise; 0: a sound card
    unsigned long reads, writes, commands;
    unsigned long count_of[64];  // commands by index
};

void push(SdCard *c, uint8_t b) {
    if (c->out_head + c->out_len < int(sizeof(c->out))) c->out[c->out_head + c->out_len++] = b;
}

void reset_queue(SdCard *c) {
    c->out_head = c->out_len = 0;
    c->busy = 0;
}

uint32_t block_of(SdCard *c, uint32_t arg) { return c->high_capacity ? arg : arg / 512; }

uint32_t card_blocks(SdCard *c) {
    // What the CSD announces; a card whose CSD was given may claim more than the image holds.
    if ((c->csd[0] >> 6) == 1) {
        uint32_t c_size = (uint32_t(c->csd[7] & 0x3F) << 16) | (uint32_t(c->csd[8]) << 8) | c->csd[9];
        return (c_size + 1) * 1024;
    }
    uint32_t read_bl_len = c->csd[5] & 0x0F;
    uint32_t c_size = (uint32_t(c->csd[6] & 3) << 10) | (uint32_t(c->csd[7]) << 2) | (c->csd[8] >> 6);
    uint32_t mult = (uint32_t(c->csd[9] & 3) << 1) | (c->csd[10] >> 7);
    return uint32_t(((uint64_t(c_size) + 1) << (mult + 2 + read_bl_len)) / 512);
}

void make_csd(SdCard *c) {
    memset(c->csd, 0, sizeof(c->csd));
    if (c->high_capacity) {
        uint32_t c_size = c->image_blocks / 1024 ? c->image_blocks / 1024 - 1 : 0;
        c->csd[0] = 0x40;
        c->csd[5] = 0x59;  // READ_BL_LEN 9
        c->csd[7] = uint8_t((c_size >> 16) & 0x3F);
        c->csd[8] = uint8_t(c_size >> 8);
        c->csd[9] = uint8_t(c_size);
    } else {
        // Version 1 layout: blocks = (C_SIZE + 1) × 2^(C_SIZE_MULT + 2) with 512-byte blocks.
        uint32_t mult = 7, c_size = c->image_blocks / 512 ? c->image_blocks / 512 - 1 : 0;
        c->csd[5] = 0x59;
        c->csd[6] = uint8_t((c_size >> 10) & 3);
        c->csd[7] = uint8_t(c_size >> 2);
        c->csd[8] = uint8_t((c_size & 3) << 6);
        c->csd[9] = uint8_t((mult >> 1) & 3);
        c->csd[10] = uint8_t((mult & 1) << 7);
    }
    c->csd[15] = 0x01;
}

void read_block(SdCard *c, uint32_t block, uint8_t *dst) {
    memset(dst, 0, 512);
    if (block < c->image_blocks) {
        ssize_t n = pread(c->fd, dst, 512, off_t(block) * 512);
        (void)n;
    }
    c->reads++;
}

// A data block on MISO: the access delay, the start token, the bytes, a CRC (not checked).
void push_block(SdCard *c, const uint8_t *bytes, int len) {
    push(c, 0xFF);
    push(c, 0xFE);
    for (int i = 0; i < len; i++) push(c, bytes[i]);
    push(c, 0xFF);
    push(c, 0xFF);
}

void push_read_block(SdCard *c) {
    uint8_t buf[512];
    read_block(c, c->block++, buf);
    push_block(c, buf, 512);
}

void respond(SdCard *c, uint8_t r1) {
    push(c, 0xFF);  // N_CR: one byte before the response
    push(c, r1);
}

void execute(SdCard *c) {
    uint8_t index = c->frame[0] & 0x3F;
    uint32_t arg = uint32_t(c->frame[1]) << 24 | uint32_t(c->frame[2]) << 16 | uint32_t(c->frame[3]) << 8 | c->frame[4];
    bool app = c->app_command;
    c->app_command = false;
    c->commands++;
    c->count_of[index]++;
    uint8_t idle = c->initialised ? 0x00 : 0x01;
    if (index == 0) {
        c->initialised = false;
        c->acmd41_polls = 0;
        c->mode = COMMAND;
        c->multi_write = false;
        respond(c, 0x01);
        return;
    }
    if (index == 12) {
        reset_queue(c);
        c->mode = COMMAND;
        push(c, 0xFF);  // the stuff byte
        respond(c, 0x00);
        c->busy = 2;
        return;
    }
    if (app && index == 41) {
        if (++c->acmd41_polls >= 3) c->initialised = true;
        respond(c, c->initialised ? 0x00 : 0x01);
        return;
    }
    switch (index) {
        case 8:
            if (c->version == 1) {
                respond(c, 0x05);  // illegal command: an old card
            } else {
                respond(c, idle);
                push(c, 0x00);
                push(c, 0x00);
                push(c, uint8_t((arg >> 8) & 0x0F));
                push(c, uint8_t(arg));
            }
            return;
        case 55:
            c->app_command = true;
            respond(c, idle);
            return;
        case 58:
            respond(c, idle);
            push(c, uint8_t((c->initialised ? 0x80 : 0) | (c->initialised && c->high_capacity ? 0x40 : 0)));
            push(c, 0xFF);
            push(c, 0x80);
            push(c, 0x00);
            return;
        default:
            break;
    }
    if (!c->initialised) {
        respond(c, 0x01 | 0x04);
        return;
    }
    uint32_t block = block_of(c, arg);
    bool misaligned = !c->high_capacity && (arg & 511);
    bool out_of_range = block >= card_blocks(c) || misaligned;
    switch (index) {
        case 9:
            respond(c, 0x00);
            push_block(c, c->csd, 16);
            return;
        case 13:
            respond(c, 0x00);
            push(c, 0x00);
            return;
        case 16:
            respond(c, arg == 512 ? 0x00 : 0x40);
            return;
        case 17:
        case 18:
            if (out_of_range) {
                respond(c, 0x40);
                return;
            }
            respond(c, 0x00);
            c->block = block;
            push_read_block(c);
            c->blocks_sent = 1;
            c->mode = index == 18 ? READING : COMMAND;
            return;
        case 24:
        case 25:
            if (out_of_range) {
                respond(c, 0x40);
                return;
            }
            respond(c, 0x00);
            c->block = block;
            c->multi_write = index == 25;
            c->mode = WRITE_TOKEN;
            return;
        default:
            respond(c, 0x04);  // illegal command
    }
}

void finish_block(SdCard *c) {
    if (c->fault_dataresp) {
        c->mode = c->multi_write ? WRITE_TOKEN : COMMAND;
        return;  // nothing answers: MISO stays high
    }
    bool in_range = c->block < c->image_blocks;
    if (in_range) {
        ssize_t n = pwrite(c->fd, c->data, 512, off_t(c->block) * 512);
        in_range = n == 512;
    }
    c->writes++;
    c->block++;
    push(c, 0xFF);
    push(c, in_range ? 0x05 : 0x0D);  // accepted, or a write error
    c->busy = 4;
    c->mode = c->multi_write ? WRITE_TOKEN : COMMAND;
}

uint8_t next_out(SdCard *c) {
    if (c->out_len > 0) {
        uint8_t b = c->out[c->out_head++];
        if (--c->out_len == 0) c->out_head = 0;
        return b;
    }
    if (c->busy > 0) {
        c->busy--;
        return 0x00;
    }
    if (c->mode == READING && (c->fault_tokens < 0 || c->blocks_sent < c->fault_tokens)) {
        push_read_block(c);
        c->blocks_sent++;
        return next_out(c);
    }
    return 0xFF;
}

uint8_t spi_byte(Device *d, uint8_t mosi) {
    SdCard *c = reinterpret_cast<SdCard *>(d);
    if (!c->present) return 0xFF;
    if (c->noise) {
        c->noise ^= c->noise << 13;
        c->noise ^= c->noise >> 17;
        c->noise ^= c->noise << 5;
        return uint8_t(c->noise >> 24);
    }
    uint8_t miso = next_out(c);
    switch (c->mode) {
        case WRITE_TOKEN:
            if (mosi == 0xFE || (mosi == 0xFC && c->multi_write)) {
                c->mode = WRITE_DATA;
                c->data_len = 0;
            } else if (mosi == 0xFD && c->multi_write) {
                c->multi_write = false;
                c->mode = COMMAND;
                push(c, 0xFF);
                c->busy = 3;
            }
            return miso;
        case WRITE_DATA:
            c->data[c->data_len++] = mosi;
            if (c->data_len == 514) finish_block(c);
            return miso;
        default:
            break;
    }
    if (c->frame_len == 0 && (mosi & 0xC0) != 0x40) return miso;
    c->frame[c->frame_len++] = mosi;
    if (c->frame_len == 6) {
        c->frame_len = 0;
        if (c->mode == READING && (c->frame[0] & 0x3F) != 12) return miso;  // only CMD12 stops a read
        if (c->mode == COMMAND || (c->frame[0] & 0x3F) == 12) {
            if ((c->frame[0] & 0x3F) != 12) reset_queue(c);
            execute(c);
        }
    }
    return miso;
}

void pin_changed(Device *d, int, bool level) {
    // Deselecting drops a half-sent command frame; everything else stays.
    if (level) reinterpret_cast<SdCard *>(d)->frame_len = 0;
}

void fresh(SdCard *c) {
    c->initialised = false;
    c->acmd41_polls = 0;
    c->app_command = false;
    c->frame_len = 0;
    c->mode = COMMAND;
    c->multi_write = false;
    reset_queue(c);
}

Device *create(const Section &s) {
    SdCard *c = static_cast<SdCard *>(calloc(1, sizeof(SdCard)));
    snprintf(c->base.name, sizeof(c->base.name), "%s", get_string(s, "name", "sd", true));
    const char *bus = get_string(s, "bus", "spi0", false);
    int cs = get_pin(s, "cs", true);
    const char *image = get_path(s, "image", true);
    const char *capacity = get_string(s, "capacity", "high", false);
    c->version = int(get_int(s, "version", 2, false));
    int64_t csd[16];
    int csd_len = get_int_array(s, "csd", csd, 16);
    c->noise = uint32_t(get_int(s, "noise", 0, false));
    c->high_capacity = strcmp(capacity, "high") == 0;
    if (!c->high_capacity && strcmp(capacity, "standard") != 0) fail(s, "capacity must be \"high\" or \"standard\"");
    if (c->version != 1 && c->version != 2) fail(s, "version must be 1 or 2");
    if (c->version == 1) c->high_capacity = false;
    c->fd = image ? open(image, O_RDWR | O_CLOEXEC) : -1;
    struct stat st;
    if (image && (c->fd < 0 || fstat(c->fd, &st) != 0 || st.st_size < 512 || st.st_size % 512)) {
        fail(s, "the image %s must exist and be a whole number of 512-byte blocks", image);
        return &c->base;
    }
    c->image_blocks = image ? uint32_t(st.st_size / 512) : 0;
    make_csd(c);
    if (csd_len == 16) {
        for (int i = 0; i < 16; i++) c->csd[i] = uint8_t(csd[i]);
    } else if (csd_len) {
        fail(s, "csd must have 16 bytes");
    }
    c->present = true;
    c->fault_tokens = -1;
    fresh(c);
    if (cs != NO_PIN) spi_attach(bus, cs, &c->base, s);
    return &c->base;
}

bool command(Device *d, int argc, char **argv, Reply &r) {
    SdCard *c = reinterpret_cast<SdCard *>(d);
    BenchLock lock;
    if (strcmp(argv[0], "remove") == 0 || strcmp(argv[0], "insert") == 0) {
        c->present = argv[0][0] == 'i';
        fresh(c);
        r.printf("%s", c->present ? "inserted" : "removed");
        return true;
    }
    if (strcmp(argv[0], "fault") != 0) return false;
    const char *what = argc > 1 ? argv[1] : "";
    if (strcmp(what, "tokens") == 0 && argc > 2) {
        c->fault_tokens = int(strtol(argv[2], nullptr, 0));
    } else if (strcmp(what, "dataresp") == 0) {
        c->fault_dataresp = true;
    } else if (strcmp(what, "none") == 0) {
        c->fault_tokens = -1;
        c->fault_dataresp = false;
    } else {
        r.printf("error: fault tokens N | dataresp | none");
        return true;
    }
    r.printf("fault %s", what);
    return true;
}

void describe(Device *d, Reply &r) {
    SdCard *c = reinterpret_cast<SdCard *>(d);
    r.printf("%s%s blocks=%u reads=%lu writes=%lu commands=%lu cmd12=%lu cmd17=%lu cmd18=%lu cmd24=%lu cmd25=%lu",
             c->present ? "present" : "removed", c->initialised ? " ready" : "", c->image_blocks, c->reads, c->writes,
             c->commands, c->count_of[12], c->count_of[17], c->count_of[18], c->count_of[24], c->count_of[25]);
}

void flush(Device *d) {
    SdCard *c = reinterpret_cast<SdCard *>(d);
    if (c->fd >= 0) fsync(c->fd);
}

}  // namespace

extern const DeviceKind sdcard_kind = {
    "sdcard", create, nullptr, nullptr, nullptr, nullptr, spi_byte, pin_changed, command, describe, flush,
};

}  // namespace bench
