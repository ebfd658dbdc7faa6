# A restart asked for by the program ends a tool command instead of running it again.
import storage

print("erasing")
storage.erase_filesystem()
print("not reached")
