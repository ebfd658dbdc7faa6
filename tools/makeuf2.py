#!/usr/bin/env python3
"""Writes a flash image as a UF2 file for the RP2040's boot ROM drive.

Usage: makeuf2.py IMAGE.bin OUT.uf2 [ADDRESS]

IMAGE.bin is the image as it lies in flash from ADDRESS (default 0x10000000, the start of the
RP2040's flash). Each 512-byte UF2 block carries 256 bytes of it with its target address, the
block's number and the block count, and the RP2040 family id, so that a drive of another chip
family ignores the file. The last block is padded with zeros.
"""
import struct
import sys

MAGIC_START0 = 0x0A324655  # "UF2\n"
MAGIC_START1 = 0x9E5D5157
MAGIC_END = 0x0AB16F30
FLAG_FAMILY_ID = 0x00002000
RP2040_FAMILY = 0xE48BFF56
PAYLOAD = 256
DATA_FIELD = 476


def uf2_blocks(image, address):
    count = (len(image) + PAYLOAD - 1) // PAYLOAD
    for n in range(count):
        chunk = image[n * PAYLOAD:(n + 1) * PAYLOAD]
        chunk += bytes(PAYLOAD - len(chunk))
        header = struct.pack("<IIIIIIII", MAGIC_START0, MAGIC_START1, FLAG_FAMILY_ID,
                             address + n * PAYLOAD, PAYLOAD, n, count, RP2040_FAMILY)
        yield header + chunk + bytes(DATA_FIELD - PAYLOAD) + struct.pack("<I", MAGIC_END)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2])
        return 2
    address = int(sys.argv[3], 0) if len(sys.argv) == 4 else 0x10000000
    with open(sys.argv[1], "rb") as f:
        image = f.read()
    if not image:
        print("makeuf2: %s is empty" % sys.argv[1])
        return 1
    with open(sys.argv[2], "wb") as f:
        for block in uf2_blocks(image, address):
            f.write(block)
    return 0


if __name__ == "__main__":
    sys.exit(main())
