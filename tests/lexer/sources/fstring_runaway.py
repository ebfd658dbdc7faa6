# exit: 1
# A replacement field that reaches the end of its line: a SyntaxError, not the rest of the file.
ok = 1
bad = f'{value
never = "reached"
