source = 'never: gc is always the built-in'
