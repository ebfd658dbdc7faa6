/* Linker script of the board image: Raspberry Pi Pico W, RP2040.
 *
 * Flash: 2 MB at 0x10000000, read through the execute-in-place cache. The image may use offsets 0 to
 * 0x181000, where the filesystem partition starts; the budget check (tools/check_budget.py) also keeps
 * room in it for the radio's firmware and the nvm page.
 * SRAM: 264 KB at 0x20000000 (the four striped banks and the two 4 KB banks, contiguous).
 * The main thread's stack is 24 288 bytes; the RTOS arena takes the top 88 920 bytes of SRAM.
 */

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x10000000, LENGTH = 0x181000
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 264K
}

__main_stack_size = 24288;
__rtos_arena_size = 88920;

SECTIONS
{
    /* The boot ROM copies the first 256 bytes of flash into SRAM and runs them once their CRC checks
     * out: the second-stage boot loader (rtos/bare/rp2040/boot2.S, its CRC appended at build time),
     * which sets the flash chip up for execute-in-place and enters the image through the vector table
     * right behind it (0x10000100). */
    .boot2 :
    {
        KEEP(*(.boot2))
    } > FLASH
}

INCLUDE common/sections.ld

ASSERT(SIZEOF(.boot2) == 256, "the second-stage boot loader must be exactly 256 bytes")
ASSERT(ADDR(.vectors) == ORIGIN(FLASH) + 256, "the vector table must follow the boot loader")
