if a:
	if b:
        pass
  	  x = 1
else:
  y
  \
  z
   w
