# help("modules"): both module tables' names sorted, in four columns down the page (row i
# holds names i, i + rows, i + 2 rows, i + 3 rows), each name but a row's last padded with
# spaces to the next multiple of 18 characters. The listing follows the module tables, so
# a new built-in module changes it.
help("modules")
