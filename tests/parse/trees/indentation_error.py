# exit: 1
if x:
        y = 1
    z = 2
