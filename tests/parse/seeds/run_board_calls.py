# For the fuzz target, where the board has no drive: no file opens and no directory lists;
# erasing the drive restarts the board, which ends the program (on the simulator a restart
# runs the same command again, so this is no script to run there).
import os
import storage

for call in (lambda: open("code.py"), lambda: os.listdir("/"), lambda: os.stat("/lib")):
    try:
        call()
    except OSError as e:
        print(e)
print(os.getcwd())
storage.erase_filesystem()
