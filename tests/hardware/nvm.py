# The non-volatile bytes: item and slice access and their errors.
import microcontroller

nvm = microcontroller.nvm
print(len(nvm), bool(nvm))
nvm[0:4] = b"abcd"
print(nvm[0:4], nvm[0], nvm[-len(nvm)])
nvm[2] = 0x5A
print(nvm[0:4])
nvm[4090:4096] = bytearray(b"012345")
print(nvm[4090:4096])

def fails(what, f):
    try:
        f()
    except Exception as e:
        print(what, type(e).__name__, e)

def store(key, value):
    def f():
        nvm[key] = value
    return f

fails("range", store(0, 256))
fails("lengths", store(slice(0, 4), b"abc"))
fails("step", store(slice(0, 4, 2), b"ab"))
fails("type", store(slice(0, 2), [1, 2]))
fails("index", lambda: nvm[len(nvm)])
