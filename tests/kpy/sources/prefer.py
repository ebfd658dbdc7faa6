kind = 'source'
