#!/usr/bin/env python3
"""Checks the board image against its flash and RAM budgets.

Usage: check_budget.py IMAGE.elf

The flash partition of the image ends at offset 0x181000, where the filesystem starts; of it the
radio's firmware (253 818 bytes) and the nvm page (4096 bytes) are set aside, which leaves code and
constant data (everything the image places in flash, including the load image of .data) at most
1 319 046 bytes. Of the 270 336 bytes of SRAM the RTOS arena keeps its 88 920, which leaves
initialised data, zeroed data and the 24 288-byte main stack at most 181 416 bytes.

Prints one line for flash and one for RAM; exits 1 when either is over budget, when the main stack
or the arena does not have its size, or when the file is not a 32-bit ARM ELF image. Use is measured
from the start of each memory to the end of the last section in it, so alignment gaps count.
"""
import struct
import sys

FLASH_ORIGIN = 0x10000000
FLASH_PARTITION = 0x181000
RADIO_FIRMWARE = 253818
NVM_PAGE = 4096
FLASH_BUDGET = FLASH_PARTITION - RADIO_FIRMWARE - NVM_PAGE  # 1 319 046

RAM_ORIGIN = 0x20000000
RAM_SIZE = 270336
ARENA_SIZE = 88920
MAIN_STACK_SIZE = 24288
RAM_BUDGET = RAM_SIZE - ARENA_SIZE  # 181 416

SHF_ALLOC = 0x2
SHT_NOBITS = 8
SHT_SYMTAB = 2
PT_LOAD = 1


class ElfError(Exception):
    pass


def read_elf(data):
    """Sections as (name, type, flags, addr, size), loadable segments as (paddr, filesz), symbols."""
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ElfError("not a 32-bit little-endian ELF file")
    (e_type, e_machine, _, _, e_phoff, e_shoff, _, _, e_phentsize, e_phnum, e_shentsize, e_shnum,
     e_shstrndx) = struct.unpack_from("<HHIIIIIHHHHHH", data, 16)
    if e_machine != 40:
        raise ElfError("not an ARM image (machine %d)" % e_machine)

    raw = [struct.unpack_from("<IIIIIIIIII", data, e_shoff + i * e_shentsize) for i in range(e_shnum)]
    strtab = raw[e_shstrndx]

    def name_at(table, offset):
        start = table[4] + offset
        return data[start:data.index(b"\0", start)].decode()

    sections = [(name_at(strtab, s[0]), s[1], s[2], s[3], s[5]) for s in raw]

    segments = []
    for i in range(e_phnum):
        p_type, _, _, p_paddr, p_filesz, _, _, _ = struct.unpack_from("<IIIIIIII", data, e_phoff + i * e_phentsize)
        if p_type == PT_LOAD and p_filesz:
            segments.append((p_paddr, p_filesz))

    symbols = {}
    for s in raw:
        if s[1] != SHT_SYMTAB:
            continue
        names = raw[s[6]]
        for off in range(s[4], s[4] + s[5], 16):
            st_name, st_value = struct.unpack_from("<II", data, off)
            if st_name:
                symbols[name_at(names, st_name)] = st_value
    return sections, segments, symbols


def check(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        print("budget: cannot read %s: %s" % (path, e.strerror))
        return 1
    try:
        sections, segments, symbols = read_elf(data)
    except (ElfError, struct.error, ValueError, IndexError) as e:
        print("budget: %s: %s" % (path, e))
        return 1

    flash_end = max((paddr + size for paddr, size in segments
                     if FLASH_ORIGIN <= paddr < FLASH_ORIGIN + FLASH_PARTITION), default=FLASH_ORIGIN)
    flash_used = flash_end - FLASH_ORIGIN
    ram_end = max((addr + size for _, _, flags, addr, size in sections
                   if flags & SHF_ALLOC and size and RAM_ORIGIN <= addr < RAM_ORIGIN + RAM_SIZE), default=RAM_ORIGIN)
    ram_used = ram_end - RAM_ORIGIN

    print("flash: %d of %d bytes (code and constant data)" % (flash_used, FLASH_BUDGET))
    print("ram: %d of %d bytes (data, bss and the %d-byte main stack)" % (ram_used, RAM_BUDGET, MAIN_STACK_SIZE))

    problems = []
    outside = [p for p, size in segments if not RAM_ORIGIN <= p < RAM_ORIGIN + RAM_SIZE
               and not FLASH_ORIGIN <= p < FLASH_ORIGIN + FLASH_PARTITION]
    if outside:
        problems.append("flash: a part of the image lies outside the flash partition (0x%08x)" % outside[0])
    if flash_used > FLASH_BUDGET:
        problems.append("flash: over budget by %d bytes" % (flash_used - FLASH_BUDGET))
    if ram_used > RAM_BUDGET:
        problems.append("ram: over budget by %d bytes" % (ram_used - RAM_BUDGET))
    for what, start, end, size in (("main stack", "__main_stack_start", "__main_stack_end", MAIN_STACK_SIZE),
                                   ("RTOS arena", "__rtos_arena_start", "__rtos_arena_end", ARENA_SIZE)):
        if start not in symbols or end not in symbols:
            problems.append("ram: the image does not mark its %s (%s, %s)" % (what, start, end))
        elif symbols[end] - symbols[start] != size:
            problems.append("ram: the %s is %d bytes, not %d" % (what, symbols[end] - symbols[start], size))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2])
        sys.exit(2)
    sys.exit(check(sys.argv[1]))
