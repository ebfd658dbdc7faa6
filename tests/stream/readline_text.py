# readline on text streams: a limit counts characters (a character is finished as read(size)
# does), and the line must be UTF-8 (UnicodeError otherwise).
import io
import storage

print(repr(io.StringIO("é\n").readline(1)), repr(io.StringIO("aé€b\n").readline(3)))
print(repr(io.StringIO("€€\n").readline(0)), repr(io.StringIO("ab\ncd").readline(-1)))
print(repr(io.BytesIO("é\n".encode()).readline(1)))

storage.remount("/", readonly=False)
with open("/bad.txt", "wb") as f:
    f.write(b"\xff\n")
try:
    with open("/bad.txt") as f:
        f.readline()
except UnicodeError:
    print("UnicodeError")
with open("/good.txt", "wb") as f:
    f.write("aé€\nx".encode())
with open("/good.txt") as f:
    print(repr(f.readline(2)), repr(f.readline()), repr(f.readline()), repr(f.readline()))
