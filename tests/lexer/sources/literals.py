# Every literal form: quotes, prefixes, escapes, concatenation, f-strings.
a = 'single' "double" '''triple
quoted''' """and "more" here"""
b = b'\x00\xff\101\n' rb'\d+' br"\\"
c = r'\n\t' u'\u00e9\U0001F600' '\q\
continued'
d = ("implicit "
     "join")
e = f"{x!r:>{width}} and {y=} {{kept}}" + f'{d["k"]:x}'
g = "str" b"bytes"
