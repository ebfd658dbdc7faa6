/* Output sections of the firmware image, shared by the board and the emulated board.
 *
 * The including script defines the FLASH and RAM regions, __main_stack_size, __rtos_arena_size
 * and anything that must precede the vector table in flash.
 *
 * Flash: vector table, code, constant data, static-constructor table, unwind tables, then the
 * load image of .data.
 * RAM, from the bottom: a 256-byte guard that the MPU forbids, the main stack, .data, .bss, unused
 * RAM, the RTOS arena at the very top. The stack sits above the guard so that running over its end
 * faults at once instead of overwriting data; the arena has a fixed size so that every build offers
 * the firmware the same memory.
 */

ENTRY(Reset_Handler)

SECTIONS
{
    /* VTOR takes the table at a multiple of its size rounded up to a power of two. */
    .vectors : ALIGN(256)
    {
        KEEP(*(.vectors))
    } > FLASH

    .text : ALIGN(4)
    {
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        KEEP(*(.init))
        KEEP(*(.fini))
        . = ALIGN(4);
    } > FLASH

    .rodata : ALIGN(4)
    {
        *(.rodata .rodata.* .gnu.linkonce.r.*)
        . = ALIGN(4);
    } > FLASH

    /* Static constructors, run by the reset handler in this order. */
    .init_array : ALIGN(4)
    {
        __preinit_array_start = .;
        KEEP(*(.preinit_array))
        __preinit_array_end = .;
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > FLASH

    /* Unwind tables of the C library's and the compiler's helpers (the firmware has none). */
    .ARM.extab : ALIGN(4)
    {
        *(.ARM.extab* .gnu.linkonce.armextab.*)
    } > FLASH
    .ARM.exidx : ALIGN(4)
    {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
        . = ALIGN(4);
    } > FLASH

    /* The MPU's smallest region on the M0+: 256 bytes, aligned to its size. */
    .stack_guard (NOLOAD) : ALIGN(256)
    {
        __stack_guard_start = .;
        . += 256;
        __stack_guard_end = .;
    } > RAM

    .main_stack (NOLOAD) : ALIGN(8)
    {
        __main_stack_start = .;
        . += __main_stack_size;
        __main_stack_end = .;
    } > RAM

    /* .ramfunc: code that must run while the flash is busy (writing or erasing it). */
    .data : ALIGN(4)
    {
        __data_start = .;
        *(.ramfunc .ramfunc.*)
        *(.data .data.* .gnu.linkonce.d.*)
        . = ALIGN(4);
        __data_end = .;
    } > RAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.* .gnu.linkonce.b.*)
        *(COMMON)
        . = ALIGN(8);
        __bss_end = .;
    } > RAM

    __rtos_arena_end = ORIGIN(RAM) + LENGTH(RAM);
    __rtos_arena_start = __rtos_arena_end - __rtos_arena_size;
    /* First flash byte after the image. */
    __image_end = __data_load + SIZEOF(.data);

    .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
}

ASSERT(__main_stack_size % 8 == 0 && __rtos_arena_size % 8 == 0, "stack and arena sizes must be multiples of 8")
ASSERT(__bss_end <= __rtos_arena_start, "static data and the main stack run into the RTOS arena: over the RAM budget")
ASSERT(__data_load % 4 == 0, "the load image of .data must be word aligned for the start-up copy")
