// The board's flash chip: reads through the execute-in-place window, erase and program through the
// boot ROM's flash routines.
//
// While the chip is erased or programmed it cannot serve execute-in-place reads, so nothing may run
// from flash meanwhile: the one function that does the work lives in RAM (.ramfunc), calls only the
// boot ROM, and runs with interrupts masked (every handler and the vector table are in flash). The
// ROM's routines are found once through its function table (a halfword pointer at 0x14 and the lookup
// routine's halfword pointer at 0x18, each entry a two-letter code). After the work the cache is
// flushed and the second-stage boot loader's copy in RAM is run again, which puts the fast quad read
// mode back (the ROM's own way back is a slow serial read mode).
//
// Data to program must not come from flash itself: such data is bounced through a RAM buffer a
// program page at a time. The unit's identity is the flash chip's unique id, read the same way.
#include "rtos/bare/bare.h"

#include <string.h>

namespace bare {

namespace {

constexpr uintptr_t XIP_BASE = 0x10000000;
constexpr uint32_t PROGRAM_PAGE = 256;
constexpr uint32_t BLOCK_SIZE = 1u << 16;  // the chip's 64 KB block erase
constexpr uint8_t BLOCK_ERASE_CMD = 0xD8;

using rom_void_fn = void (*)(void);
using rom_erase_fn = void (*)(uint32_t addr, size_t count, uint32_t block_size, uint8_t block_cmd);
using rom_program_fn = void (*)(uint32_t addr, const uint8_t *data, size_t count);
using rom_lookup_fn = void *(*)(const uint16_t *table, uint32_t code);

constexpr uint32_t rom_code(char a, char b) { return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8; }

struct RomFlash {
    rom_void_fn connect_internal_flash;  // "IF": the QSPI pins to the SSI
    rom_void_fn flash_exit_xip;          // "EX": the chip out of continuous-read mode, SSI to serial
    rom_erase_fn flash_range_erase;      // "RE"
    rom_program_fn flash_range_program;  // "RP"
    rom_void_fn flash_flush_cache;       // "FC": drops what the XIP cache holds
};

RomFlash rom;
bool rom_found = false;

// A copy of the boot loader, run from RAM to restore execute-in-place; word aligned for the CPU.
alignas(4) uint8_t boot2_copy[252];

// A halfword of the boot ROM's header, which starts at address 0.
uint16_t rom_halfword(uintptr_t address) {
    const volatile uint16_t *p;
    __asm__("" : "=r"(p) : "0"(address));  // keeps the compiler from reasoning about address 0
    return *p;
}

void *rom_lookup(uint32_t code) {
    auto lookup = reinterpret_cast<rom_lookup_fn>(uintptr_t(rom_halfword(0x18)));
    auto table = reinterpret_cast<const uint16_t *>(uintptr_t(rom_halfword(0x14)));
    return lookup(table, code);
}

bool find_rom_routines() {
    if (rom_found) return true;
    rom.connect_internal_flash = reinterpret_cast<rom_void_fn>(rom_lookup(rom_code('I', 'F')));
    rom.flash_exit_xip = reinterpret_cast<rom_void_fn>(rom_lookup(rom_code('E', 'X')));
    rom.flash_range_erase = reinterpret_cast<rom_erase_fn>(rom_lookup(rom_code('R', 'E')));
    rom.flash_range_program = reinterpret_cast<rom_program_fn>(rom_lookup(rom_code('R', 'P')));
    rom.flash_flush_cache = reinterpret_cast<rom_void_fn>(rom_lookup(rom_code('F', 'C')));
    if (!rom.connect_internal_flash || !rom.flash_exit_xip || !rom.flash_range_erase ||
        !rom.flash_range_program || !rom.flash_flush_cache) {
        printk("flash: the boot ROM lacks a flash routine\n");
        return false;
    }
    memcpy(boot2_copy, reinterpret_cast<const void *>(XIP_BASE), sizeof boot2_copy);
    rom_found = true;
    return true;
}

// One erase (data null) or program, with execute-in-place off. Runs from RAM; touches only the ROM,
// RAM and the SSI. Interrupts are masked by the caller.
// long_call: RAM lies beyond the reach of a direct branch from flash.
__attribute__((section(".ramfunc"), noinline, long_call)) void flash_op(uint32_t offset, const uint8_t *data, size_t len) {
    rom.connect_internal_flash();
    rom.flash_exit_xip();
    if (data) {
        rom.flash_range_program(offset, data, len);
    } else {
        rom.flash_range_erase(offset, len, BLOCK_SIZE, BLOCK_ERASE_CMD);
    }
    rom.flash_flush_cache();
    // The boot loader returns to its caller when called with a return address.
    reinterpret_cast<rom_void_fn>(reinterpret_cast<uintptr_t>(boot2_copy) | 1)();
}

// The flash chip's 64-bit unique id (command 0x4B, four dummy bytes, eight bytes of id), read with
// chip select held low by hand while the SSI runs serially. Runs from RAM with interrupts masked.
__attribute__((section(".ramfunc"), noinline, long_call)) void read_unique_id(uint8_t *id) {
    constexpr uintptr_t SSI_SR = 0x18000028, SSI_DR0 = 0x18000060;
    constexpr uint32_t SR_RFNE = 1u << 3;
    constexpr uintptr_t QSPI_SS_CTRL = 0x4001800C;
    constexpr uint32_t OUTOVER_MASK = 3u << 8, OUTOVER_LOW = 2u << 8, OUTOVER_HIGH = 3u << 8;
    constexpr unsigned LENGTH = 1 + 4 + device_id_size;
    rom.connect_internal_flash();
    rom.flash_exit_xip();
    volatile uint32_t &ss = *reinterpret_cast<volatile uint32_t *>(QSPI_SS_CTRL);
    ss = (ss & ~OUTOVER_MASK) | OUTOVER_LOW;
    for (unsigned i = 0; i < LENGTH; i++) {
        *reinterpret_cast<volatile uint32_t *>(SSI_DR0) = i == 0 ? 0x4B : 0;
        while (!(*reinterpret_cast<volatile uint32_t *>(SSI_SR) & SR_RFNE)) {
        }
        uint8_t b = uint8_t(*reinterpret_cast<volatile uint32_t *>(SSI_DR0));
        if (i >= LENGTH - device_id_size) id[i - (LENGTH - device_id_size)] = b;
    }
    ss = (ss & ~OUTOVER_MASK) | OUTOVER_HIGH;
    rom.flash_flush_cache();
    reinterpret_cast<rom_void_fn>(reinterpret_cast<uintptr_t>(boot2_copy) | 1)();
}

bool in_chip(uint32_t offset, size_t len) { return offset <= flash_chip_size && len <= flash_chip_size - offset; }

void run_flash_op(uint32_t offset, const uint8_t *data, size_t len) {
    IrqLock lock;
    flash_op(offset, data, len);
}

}  // namespace

void board_device_id(uint8_t id[device_id_size]) {
    memset(id, 0, device_id_size);
    if (!find_rom_routines()) return;
    uint8_t read[device_id_size];  // on the stack: in RAM while the flash is busy
    {
        IrqLock lock;
        read_unique_id(read);
    }
    memcpy(id, read, device_id_size);
}

int board_flash_read(uint32_t offset, void *dst, size_t len) {
    if (!in_chip(offset, len)) return -RTOS_EINVAL;
    memcpy(dst, reinterpret_cast<const uint8_t *>(XIP_BASE + offset), len);
    return 0;
}

int board_flash_write(uint32_t offset, const void *src, size_t len) {
    if (!in_chip(offset, len)) return -RTOS_EINVAL;
    if (!find_rom_routines()) return -RTOS_EIO;
    const uint8_t *data = static_cast<const uint8_t *>(src);
    uintptr_t at = reinterpret_cast<uintptr_t>(data);
    bool from_flash = at >= XIP_BASE && at < XIP_BASE + 0x1000000;
    if (!from_flash) {
        run_flash_op(offset, data, len);
        return 0;
    }
    // The ROM programs any length, so pieces that end at page boundaries are fine.
    alignas(4) uint8_t bounce[PROGRAM_PAGE];
    while (len > 0) {
        size_t n = PROGRAM_PAGE - offset % PROGRAM_PAGE;
        if (n > len) n = len;
        memcpy(bounce, data, n);
        run_flash_op(offset, bounce, n);
        offset += n;
        data += n;
        len -= n;
    }
    return 0;
}

int board_flash_erase(uint32_t offset, size_t len) {
    if (!in_chip(offset, len) || offset % flash_page_size != 0 || len % flash_page_size != 0) return -RTOS_EINVAL;
    if (len == 0) return 0;
    if (!find_rom_routines()) return -RTOS_EIO;
    run_flash_op(offset, nullptr, len);
    return 0;
}

}  // namespace bare
