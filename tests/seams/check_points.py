#!/usr/bin/env python3
"""The interpreter's check points follow the opcode table: every instruction that py/bc0.h
marks KS_BC_CHECK ends in NEXT_AFTER(its name) in py/vm.cpp, which runs the check point
because of that flag, and no instruction runs one by itself.

    check_points.py PY_DIR
"""
import pathlib
import re
import sys


def main():
    py = pathlib.Path(sys.argv[1])
    table = (py / "bc0.h").read_text(encoding="utf-8")
    vm = (py / "vm.cpp").read_text(encoding="utf-8")
    flagged = set(re.findall(r"X\(a, (\w+), 0x[0-9A-F]+, \d+, \w+, [-+]?\d+, [^,]*KS_BC_CHECK", table))
    ending = set(re.findall(r"NEXT_AFTER\((\w+)\);", vm))
    faults = []
    for name in sorted(flagged - ending):
        faults.append(f"{name} is marked KS_BC_CHECK but does not end in NEXT_AFTER({name})")
    for name in sorted(ending - flagged):
        faults.append(f"NEXT_AFTER({name}): {name} is not marked KS_BC_CHECK")
    # Inside the dispatch loop a check point comes only through NEXT_AFTER.
    loop = vm[vm.index("#if KS_VM_COMPUTED_GOTO\n            DISPATCH();"):]
    for m in re.finditer(r"^\s*check_point\(\);", loop, re.M):
        line = vm[: vm.index(loop) + m.start()].count("\n") + 2
        faults.append(f"py/vm.cpp:{line}: a check point outside NEXT_AFTER")
    if not flagged:
        faults.append("no instruction of py/bc0.h is marked KS_BC_CHECK: the table's form changed")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
