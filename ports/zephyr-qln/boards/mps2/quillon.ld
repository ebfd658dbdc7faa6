/* Linker script of the emulated board: qemu's mps2-an385 (Cortex-M3).
 *
 * Code runs from the 4 MB memory at 0x00000000, where the processor finds its vector table at reset.
 * Of the RAM at 0x20000000 only the board's 264 KB are used, laid out as on the board (main stack
 * of 24 288 bytes, RTOS arena of 88 920 bytes at the top), so the firmware meets the same limits.
 */

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 4M
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 264K
}

__main_stack_size = 24288;
__rtos_arena_size = 88920;

INCLUDE common/sections.ld

ASSERT(ADDR(.vectors) == 0, "the vector table must be at address 0")
