# I2C, SPI and UART on a bench with a 24C02 EEPROM at 0x50, a register chip at 0x76 and the
# UART looped back to itself.
import board
import microcontroller

def fails(what, f):
    try:
        f()
    except Exception as e:
        print(what, type(e).__name__, e)

i2c = board.I2C()
fails("scan unlocked", i2c.scan)
# A locked bus refuses a second lock, whoever asks: a user that finds it busy waits its turn.
print(i2c.try_lock(), i2c.try_lock())
print(i2c.scan(), i2c.probe(0x50), i2c.probe(0x51))

i2c.writeto(0x50, bytes([0x10, 1, 2, 3, 4]))
fails("write cycle", lambda: i2c.writeto(0x50, b"\x10"))
microcontroller.delay_us(6000)
buf = bytearray(4)
i2c.writeto_then_readfrom(0x50, bytes([0x10]), buf)
print(buf)
i2c.writeto(0x50, bytes([0x20, 9, 8, 7, 6]), start=-2)   # only the last two go out: address 7, then 6 stored there
microcontroller.delay_us(6000)
i2c.writeto_then_readfrom(0x50, bytes([6]), buf, in_end=2)
print(buf)
fails("nobody", lambda: i2c.writeto(0x42, b"x"))
fails("empty read", lambda: i2c.readfrom_into(0x50, bytearray(0)))
fails("empty in", lambda: i2c.writeto_then_readfrom(0x50, b"\x00", bytearray(2), in_start=2))

reg = bytearray(2)
i2c.writeto_then_readfrom(0x76, b"\xD0", reg)
print([hex(b) for b in reg])
i2c.writeto(0x76, b"\xD0\x11\x22")     # 0xD0 is read-only
i2c.writeto_then_readfrom(0x76, b"\xD0", reg)
print([hex(b) for b in reg])
i2c.unlock()

spi = board.SPI0()
fails("configure unlocked", lambda: spi.configure(baudrate=1000000))
print(spi.try_lock(), spi.try_lock())
spi.configure(baudrate=1000000)
print(spi.frequency)
spi.configure(baudrate=1000000)
fails("polarity", lambda: spi.configure(polarity=2))
fails("bits", lambda: spi.configure(bits=16))
data = bytearray(4)
spi.readinto(data, write_value=0xFF)
print(data)                          # nothing selected: MISO reads high
fails("slices", lambda: spi.write_readinto(bytearray(4), bytearray(3)))
spi.write_readinto(b"", bytearray(0))
spi.write(b"\x01\x02")
spi.unlock()

uart = board.UART()
print(uart.baudrate, uart.timeout, uart.in_waiting)
uart.write(b"hello\n")
print(uart.in_waiting, uart.read(6))
uart.timeout = 0.5
print(uart.timeout)
uart.timeout = 0.01
print(uart.read(3))
uart.timeout = None
print(uart.timeout)
for t in (-1, float("nan")):
    fails("timeout %r" % t, lambda: setattr(uart, "timeout", t))
uart.timeout = float("inf")
print(uart.timeout)
uart.baudrate = 9600
print(uart.baudrate)
