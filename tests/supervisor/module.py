# The supervisor module as a program run by `quillon run` sees it (no USB device is set up
# there, so usb_cdc's ports are None).
import supervisor, usb_cdc

print(supervisor.runtime.run_reason, repr(supervisor.RunReason.REPL_RELOAD))
print([supervisor.RunReason.STARTUP, supervisor.RunReason.AUTO_RELOAD, supervisor.RunReason.SUPERVISOR_RELOAD])
print(supervisor.SafeModeReason, supervisor.get_previous_traceback())

# ticks_ms starts 65 536 ms below the wrap at 2**29.
t = supervisor.ticks_ms()
print(type(t).__name__, 2**29 - 65536 <= t < 2**29 - 65536 + 60000)

r = supervisor.runtime
print(r.usb_connected, r.ble_workflow, r.rgb_status_brightness, r.display, type(r.serial_bytes_available).__name__)
r.autoreload = False
print(r.autoreload)
r.autoreload = 1
print(r.autoreload)

def error(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e.args)

error(lambda: r.safe_mode_reason)
error(lambda: setattr(r, 'ble_workflow', True))
error(lambda: setattr(r, 'rgb_status_brightness', 5))
error(lambda: supervisor.set_usb_identification('x'))
error(lambda: setattr(r, 'run_reason', 1))

# set_next_code_file: argument checks before anything changes.
error(lambda: supervisor.set_next_code_file(5))
error(lambda: supervisor.set_next_code_file('code.py', working_directory=b'/'))
error(lambda: supervisor.set_next_code_file('/no/such.py'))
error(lambda: supervisor.set_next_code_file('/code.py', working_directory='/nowhere'))
print(supervisor.set_next_code_file('/code.py', working_directory='/lib', sticky_on_error=True))
print(supervisor.set_next_code_file(None))

print(supervisor.get_setting('NO_SUCH_KEY', 'fallback'), supervisor.get_setting(key='NO_SUCH_KEY'))
print(supervisor.status_bar.console, supervisor.status_bar.display)
supervisor.status_bar.display = 0
print(supervisor.status_bar.display)
supervisor.status_bar.display = True

print(usb_cdc.console, usb_cdc.data, usb_cdc.Serial)
print(usb_cdc.enable(console=True, data=True), usb_cdc.disable())
error(lambda: usb_cdc.enable(True))
print(supervisor.reset_terminal(320, 240))
