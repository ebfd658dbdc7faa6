#!/usr/bin/env python3
"""The language core's include rule: a file of py/ includes only the core's own headers
("py/...", the generated "genhdr/..."), the C and C++ headers it needs, and nothing of the
firmware around it. What the core takes from outside comes through py/seam.h, which alone
may also include the RTOS's list of error numbers.

    core_includes.py PY_DIR

Prints each include that breaks the rule and exits with 1 when there is one.
"""
import pathlib
import re
import sys

# The standard headers the core may use: the C library's and the C++ library's headers that
# need no containers, streams or system allocation.
STANDARD = {
    "assert.h", "ctype.h", "errno.h", "float.h", "inttypes.h", "limits.h", "math.h", "setjmp.h",
    "stdalign.h", "stdarg.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h",
    "bit", "cmath", "compare", "concepts", "cstddef", "cstdint", "cstring", "climits",
    "initializer_list", "limits", "type_traits", "utility",
    "sanitizer/asan_interface.h",  # the collector poisons free blocks under AddressSanitizer
}
SEAM_ONLY = {"rtos_errno.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def faults(path, name):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted, header = m.group(1) == '"', m.group(2)
        if quoted and (header.startswith("py/") or header.startswith("genhdr/")):
            continue
        if quoted and header in SEAM_ONLY and name == "seam.h":
            continue
        if not quoted and header in STANDARD:
            continue
        yield f"py/{name}:{number}: {line.strip()}"


def main():
    py = pathlib.Path(sys.argv[1])
    found = [f for p in sorted(py.iterdir()) if p.suffix in (".h", ".cpp") for f in faults(p, p.name)]
    for f in found:
        print(f)
    if found:
        print("py/ may include only its own headers, py/seam.h and the standard headers listed in "
              "tests/seams/core_includes.py; declare what the core needs from outside in py/seam.h")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
