# Imports find modules on the drive through sys.path's "/" and "/lib"; the current directory
# (here the computer's folder of this script, at /host) comes first.
import os, sys

print(sys.path, os.getcwd())
with open('/lib/drivemod.py', 'w') as f:
    f.write('where = "lib"\n')
os.mkdir('/lib/drivepkg')
with open('/lib/drivepkg/__init__.py', 'w') as f:
    f.write('from . import leaf\n')
with open('/lib/drivepkg/leaf.py', 'w') as f:
    f.write('value = 7\n')
with open('/toplevel.py', 'w') as f:
    f.write('where = "root"\n')
import drivemod, drivepkg, toplevel
print(drivemod.where, drivemod.__file__, drivepkg.leaf.value, drivepkg.__path__, toplevel.where, toplevel.__file__)

# The same name in the current directory wins over the drive.
os.chdir('/')
with open('/lib/first.py', 'w') as f:
    f.write('where = "lib"\n')
with open('/first.py', 'w') as f:
    f.write('where = "cwd"\n')
import first
print(first.where, first.__file__)
try:
    import nowhere_at_all
except ImportError as e:
    print(e)
