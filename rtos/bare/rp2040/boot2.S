/* The second-stage boot loader of the Pico W: sets the QSPI flash (Winbond W25Q16JV, 2 MB) up for
 * execute-in-place in quad I/O mode with continuous reads, then enters the image.
 *
 * The boot ROM copies the first 252 bytes of flash to the top of SRAM (0x20041F00), checks them
 * against the CRC-32 in the 4 bytes after them and runs them with no return address (lr 0). The
 * image's flash driver runs a copy of the same code again after every erase or program to put
 * execute-in-place back; it calls it with a return address, and the loader then returns instead of
 * entering the image. The code is position independent: branches and literal loads are relative.
 *
 * Reads use command 0xEB (address and data on four lines) once; after it the chip stays in
 * continuous-read mode (mode bits 0xA0), so every later cache miss sends only the address. Quad mode
 * needs the QE bit of status register 2; it is set (non-volatile) only when it is not already.
 * The SSI clock is clk_sys / 2 (62.5 MHz once clk_sys is at 125 MHz; the chip allows 133 MHz), with
 * the receive sample delayed one system clock for the pads' round trip.
 *
 * tools/boot2_checksum.py pads the assembled code to 252 bytes and appends the CRC.
 */
    .syntax unified
    .cpu cortex-m0plus
    .thumb
    .section .text.boot2, "ax"

    .equ SSI_BASE,          0x18000000
    .equ SSI_CTRLR0,        0x00
    .equ SSI_CTRLR1,        0x04
    .equ SSI_SSIENR,        0x08
    .equ SSI_BAUDR,         0x14
    .equ SSI_SR,            0x28
    .equ SSI_DR0,           0x60
    .equ SSI_RX_SAMPLE_DLY, 0xF0
    .equ SSI_SPI_CTRLR0,    0xF4

    .equ SR_BUSY, 0x01
    .equ SR_TFE,  0x04

    .equ PADS_QSPI_SCLK, 0x40020004
    .equ PAD_SCLK_8MA_FAST, 0x21                /* 8 mA drive, fast slew */

    /* CTRLR0: standard SPI, 8-bit frames, transmit and receive (for status registers). */
    .equ CTRLR0_STD_8BIT, (7 << 16)
    /* CTRLR0: quad SPI frame format, 32-bit frames, EEPROM read mode (send, then receive). */
    .equ CTRLR0_XIP, (2 << 21) | (31 << 16) | (3 << 8)
    /* SPI_CTRLR0 for the first read: command on one line, 32 address+mode bits on four, 4 wait
     * cycles, 8-bit instruction. */
    .equ SPI_CTRLR0_ENTER, (4 << 11) | (2 << 8) | (8 << 2) | 1
    /* SPI_CTRLR0 afterwards: no instruction, address and mode bits (0xA0 appended) on four lines. */
    .equ SPI_CTRLR0_XIP, (0xA0 << 24) | (4 << 11) | (0 << 8) | (8 << 2) | 2

    .equ CMD_READ_STATUS2,   0x35
    .equ CMD_READ_STATUS,    0x05
    .equ CMD_WRITE_ENABLE,   0x06
    .equ CMD_WRITE_STATUS,   0x01
    .equ CMD_QUAD_READ,      0xEB
    .equ MODE_CONTINUOUS,    0xA0
    .equ SR2_QE,             0x02

    .global boot2_entry
    .type boot2_entry, %function
    .thumb_func
boot2_entry:
    push {lr}

    ldr r3, =PADS_QSPI_SCLK
    movs r0, #PAD_SCLK_8MA_FAST
    str r0, [r3]

    ldr r3, =SSI_BASE
    movs r1, #0
    str r1, [r3, #SSI_SSIENR]
    movs r0, #2
    str r0, [r3, #SSI_BAUDR]
    ldr r2, =(SSI_BASE + SSI_RX_SAMPLE_DLY)
    movs r0, #1
    str r0, [r2]

    /* Quad enable, in standard SPI mode. */
    ldr r0, =CTRLR0_STD_8BIT
    str r0, [r3, #SSI_CTRLR0]
    movs r0, #1
    str r0, [r3, #SSI_SSIENR]

    movs r0, #CMD_READ_STATUS2
    bl read_status
    movs r2, #SR2_QE
    tst r0, r2
    bne quad_enabled

    movs r0, #CMD_WRITE_ENABLE
    str r0, [r3, #SSI_DR0]
    bl wait_idle
    ldr r0, [r3, #SSI_DR0]              /* the byte clocked in meanwhile */

    movs r0, #CMD_WRITE_STATUS          /* status 1 = 0, status 2 = QE */
    str r0, [r3, #SSI_DR0]
    movs r0, #0
    str r0, [r3, #SSI_DR0]
    movs r0, #SR2_QE
    str r0, [r3, #SSI_DR0]
    bl wait_idle
    ldr r0, [r3, #SSI_DR0]
    ldr r0, [r3, #SSI_DR0]
    ldr r0, [r3, #SSI_DR0]

1:  movs r0, #CMD_READ_STATUS           /* until the write is done (BUSY clears) */
    bl read_status
    movs r2, #1
    tst r0, r2
    bne 1b

quad_enabled:
    /* One quad read with the command, which leaves the chip in continuous-read mode. */
    movs r1, #0
    str r1, [r3, #SSI_SSIENR]
    ldr r0, =CTRLR0_XIP
    str r0, [r3, #SSI_CTRLR0]
    str r1, [r3, #SSI_CTRLR1]           /* one data frame */
    ldr r2, =(SSI_BASE + SSI_SPI_CTRLR0)
    ldr r0, =SPI_CTRLR0_ENTER
    str r0, [r2]
    movs r0, #1
    str r0, [r3, #SSI_SSIENR]

    movs r0, #CMD_QUAD_READ
    str r0, [r3, #SSI_DR0]
    movs r0, #MODE_CONTINUOUS           /* address 0, then the mode bits */
    str r0, [r3, #SSI_DR0]
    bl wait_idle

    /* From now on the SSI sends only the address and mode bits on every cache miss. */
    movs r1, #0
    str r1, [r3, #SSI_SSIENR]
    ldr r0, =SPI_CTRLR0_XIP
    str r0, [r2]
    movs r0, #1
    str r0, [r3, #SSI_SSIENR]

    /* Called by the flash driver: return to it. From the boot ROM: enter the image. */
    pop {r0}
    cmp r0, #0
    beq enter_image
    bx r0

enter_image:
    ldr r0, =0x10000100                 /* the vector table follows this loader */
    ldr r1, =0xE000ED08                 /* VTOR */
    str r0, [r1]
    ldmia r0, {r0, r1}
    msr msp, r0
    bx r1

/* r0: a status register read command; returns the register in r0. r3: SSI base. */
read_status:
    push {lr}
    str r0, [r3, #SSI_DR0]
    str r0, [r3, #SSI_DR0]              /* a dummy byte to clock the answer in */
    bl wait_idle
    ldr r0, [r3, #SSI_DR0]
    ldr r0, [r3, #SSI_DR0]
    pop {pc}

/* Waits until the transmit FIFO is empty and the SSI is no longer busy. r3: SSI base. */
wait_idle:
    push {r0, r1}
1:  ldr r1, [r3, #SSI_SR]
    movs r0, #SR_TFE
    tst r1, r0
    beq 1b
    movs r0, #SR_BUSY
    tst r1, r0
    bne 1b
    pop {r0, r1}
    bx lr

    .ltorg
