# Pins, digital I/O and the microcontroller module, on a bench with a button on GP14 and an
# LED on GP15 (nothing presses the button, so its pin reads as its pull).
import board
import digitalio
import microcontroller

print(board.GP26, board.A1, microcontroller.pin.PGPIO0_25, board.board_id)
print(board.SPI0() is board.SPI0(), board.I2C() is board.PICO_I2C())

# Two objects on one pin are allowed on this board.
a = digitalio.DigitalInOut(board.GP0)
b = digitalio.DigitalInOut(board.GP0)
print(a.direction, a.pull)

led = digitalio.DigitalInOut(board.GP15)
led.switch_to_output(value=True)
print(led.value, led.drive_mode)
led.switch_to_output(drive_mode=5)
print(led.value, led.drive_mode)
led.direction = digitalio.Direction.OUTPUT
print(led.direction, led.value)

button = digitalio.DigitalInOut(board.GP14)
for pull in (digitalio.Pull.UP, digitalio.Pull.DOWN, None):
    button.switch_to_input(pull=pull)
    print(button.pull, button.value)

def fails(what, f):
    try:
        f()
    except Exception as e:
        print(what, type(e).__name__, e)

def set_attr(o, name, value):
    return lambda: setattr(o, name, value)

fails("pull on output", lambda: led.pull)
fails("drive mode on input", lambda: button.drive_mode)
fails("value on input", set_attr(button, "value", 1))
fails("direction", set_attr(button, "direction", 3))
fails("pull type", lambda: button.switch_to_input(pull=1))
fails("not a pin", lambda: digitalio.DigitalInOut(3))
fails("no Pin()", lambda: microcontroller.Pin())
fails("delay", lambda: microcontroller.delay_us(-1))
fails("run mode", lambda: microcontroller.on_next_reset(3))
fails("I2C pins", lambda: __import__("busio").I2C(board.GP5, board.GP4))
fails("SPI pins", lambda: __import__("busio").SPI(board.GP18))
fails("UART", lambda: __import__("busio").UART(board.GP0, board.GP1))

with digitalio.DigitalInOut(board.GP2) as c:
    pass
c.deinit()
fails("deinited", lambda: c.value)

cpu = microcontroller.cpu
print(len(cpu.uid), cpu.frequency, cpu.voltage, cpu.temperature, cpu.reset_reason)
print(microcontroller.ResetReason.POWER_ON, microcontroller.RunMode.SAFE_MODE, microcontroller.watchdog)
microcontroller.delay_us(0)
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
