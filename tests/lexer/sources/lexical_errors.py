# Errors the lexer reports as tokens: the parser turns them into exceptions.
x = $
y = 'unterminated
z = '\x4'
if x:
        a
    b
