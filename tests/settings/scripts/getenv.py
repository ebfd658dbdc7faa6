# os.getenv over /settings.toml: every value form and error of the file's syntax, each lookup
# reading the file afresh. A value that is malformed gives the default, as a missing key does.
import os

def settings(text):
    with open('/settings.toml', 'wb') as f:
        f.write(text)

print(os.getenv('A'), os.getenv('A', 'dflt'))  # the fresh drive's empty file
settings(b'A = "1"\n')
print(os.getenv('A'))
settings(b'A = "2"\n')
print(os.getenv('A'))  # an edit is seen at the next lookup

settings(b'''# settings of the tests
PORT = 8080   # the port
SSID = "a\\tb"
BARE = a\\tb
TWICE = "first"
TWICE = "second"
 \t INDENTED\t=\tvalue\t\r
NOSPACE="tight"#comment
EMPTYQ = ""
SINGLE = 'quoted'
NUMBER = 12 
HASH = "in # string"  # and a comment
ESCAPES = "\\b\\f\\n\\r\\t\\v\\"\\\\\\q"
UNI = "caf\\u00e9 \\U0001F600"
UNIPREFIX = "\\u 0x1"
WORD_AFTER = "text" more
KEYLONGER = 1
KEY
= 2
ALONE =
COMMENTONLY = # nothing
OPEN = "no end
BACKSLASH_END = "x\\
BADHEX = "\\u12g4"
SHORTHEX = "\\u12"
BIG = "\\U00110000"
MAX = "\\U0010FFFF"
[table]
AFTER = "hidden"
''')
cases = ['PORT', 'SSID', 'BARE', 'TWICE', 'INDENTED', 'NOSPACE', 'EMPTYQ', 'SINGLE', 'NUMBER',
         'HASH', 'ESCAPES', 'UNI', 'UNIPREFIX', 'WORD_AFTER', 'KEY', 'KEYLONG', 'ALONE',
         'COMMENTONLY', 'OPEN', 'BACKSLASH_END', 'BADHEX', 'SHORTHEX', 'BIG', 'AFTER', 'MISSING',
         '# settings of the tests']
for key in cases:
    print(key, repr(os.getenv(key, '<default>')))
print([hex(ord(c)) for c in os.getenv('MAX')])

# A NUL byte ends the file; a file without a final line feed still ends its last value.
settings(b'X = 1\nY = 2\x00\nZ = 3\n')
print(os.getenv('X'), os.getenv('Y'), os.getenv('Z'))
settings(b'X = 1\n\x00Z = 3\n')
print(os.getenv('X'), os.getenv('Z'))
settings(b'LAST = "end"')
print(os.getenv('LAST'))
settings(b'LAST = bare   ')
print(repr(os.getenv('LAST')))
# A long value grows its buffer past the first 64 bytes.
settings(b'LONG = "' + b'x' * 300 + b'"\n')
print(len(os.getenv('LONG')))

# Without the file, every key gives its default.
os.remove('/settings.toml')
print(os.getenv('A', 'no file'))
try:
    os.getenv()
except TypeError:
    print('getenv needs a key')
print(os.getenv(key='A', default=5))
