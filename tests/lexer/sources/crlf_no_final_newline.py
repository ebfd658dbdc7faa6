# CR LF line ends and no final newline.
if x:
    y = "a"

    z = 1
w