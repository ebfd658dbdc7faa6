#!/usr/bin/env python3
"""Runs `quillon parse <name>.py` for every <name>.py of a folder and compares the printed
parse tree with <name>.tree beside it (the rules are those of tools/view_tests.py).
Usage: run_tree_tests.py QUILLON FOLDER [--update]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import view_tests  # noqa: E402

if __name__ == "__main__":
    sys.exit(view_tests.main("parse", ".tree", "trees"))
