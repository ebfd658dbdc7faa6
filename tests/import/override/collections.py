source = 'the file replaces the extensible module'
