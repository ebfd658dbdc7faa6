kind = 'precompiled'
