# A program run by `quillon run` had no __file__, although code.py had one: both now name
# the file they were read from, as modules do.
print(__file__, __name__)
