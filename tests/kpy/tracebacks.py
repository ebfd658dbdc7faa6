# exit: 1
# A traceback through precompiled code names its source file and lines.
import sys
sys.path.insert(0, 'modules')
import kmod
kmod.relay('uncaught')
