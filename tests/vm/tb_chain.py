# exit: 1
# An exception raised while another is handled prints the handled one first.
try:
    raise ValueError("first")
except ValueError:
    raise TypeError("second")
