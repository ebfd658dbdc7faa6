a = 0x1F, 0o17, 0b101, 1_000, 012 if 0 else 00, 1e5, 1.5e-3, .5j, 2j, 1e
b = 'a\tb\x41\u00e9\U0001F600\101', b'\x00\777', r'\d+', rb'\x', u'x', "\N{DASH}"
c = f"{x!r:>{width}}" f'{{}}' f"{y=}" f"{d['k']}" 'plain' "concatenated"
d = """triple
quoted""" + '''other''' + ...
