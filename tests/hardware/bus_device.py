# The bus-device helpers over the board's buses, with a register chip at 0x76.
import board
import digitalio
from wrenfield_bus_device.i2c_device import I2CDevice
from wrenfield_bus_device.spi_device import SPIDevice

def fails(what, f):
    try:
        f()
    except Exception as e:
        print(what, type(e).__name__, e)

i2c = board.I2C()
fails("no device", lambda: I2CDevice(i2c, 0x42))
print(i2c.try_lock())  # the failed probe gave the lock back
i2c.unlock()
dev = I2CDevice(i2c, 0x76)
I2CDevice(i2c, 0x42, probe=False)
buf = bytearray(2)
fails("unlocked", lambda: dev.readinto(buf))
with dev as d:
    print(d is dev, i2c.try_lock())
    dev.write_then_readinto(b"\xD0", buf)
    print(buf)
    dev.write(b"\xFF\xD1", start=1)
    dev.readinto(buf, end=1)
    print(buf)
    dev.write_then_readinto(b"\x00\xD0", buf, out_start=1, in_start=1)
    print(buf)
print(i2c.try_lock())
i2c.unlock()

spi = board.SPI0()
cs = digitalio.DigitalInOut(board.GP17)
device = SPIDevice(spi, cs, baudrate=1000000, polarity=1, phase=1, extra_clocks=9)
print(cs.value)
with device as bus:
    print(bus is spi, cs.value, spi.frequency, spi.try_lock())
print(cs.value, spi.try_lock())
spi.unlock()
high = digitalio.DigitalInOut(board.GP16)
SPIDevice(spi, high, cs_active_value=True)
print(high.value)  # idle: not selected
fails("cs type", lambda: SPIDevice(spi, board.GP17))
fails("phase", lambda: SPIDevice(spi, None, phase=2))
