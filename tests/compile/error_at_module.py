# exit: 1
# A compile error at module level names <module>; the line is the statement's.
for i in range(3):
    pass
else:
    break
