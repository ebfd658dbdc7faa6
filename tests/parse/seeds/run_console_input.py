# Console input that never comes, caught, then a loop that catches every interrupt.
try:
    line = input("> ")
except KeyboardInterrupt:
    line = None
while True:
    try:
        while True:
            pass
    except BaseException:
        pass
