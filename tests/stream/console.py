# The console streams: sys.stdin reads the piped console input (Enter arrives as CR and
# reads as LF), sys.stdout and sys.stderr write with line-feed translation.
import sys

print(sys.stdin, sys.stdout, sys.stderr)
print(repr(sys.stdin.readline()))
print(repr(sys.stdin.read(3)))
print(repr(input("prompt> ")))
print(repr(input()))
print(repr(input()))
try:
    input()
except EOFError:
    print("EOFError at the end of input")

print(sys.stdout.write("written\n"))
sys.stderr.write("to stderr\n")
print("through file=", file=sys.stdout)
print("to stderr too", file=sys.stderr)

for stream, op in ((sys.stdin, lambda s: s.write("x")), (sys.stdout, lambda s: s.read(1)),
                   (sys.stderr, lambda s: s.readline())):
    try:
        op(stream)
    except OSError as e:
        print(e.errno, e)

with sys.stdout as out:
    print(out is sys.stdout)
print(sys.stdout.close() is sys.stdout)
print("still open")
