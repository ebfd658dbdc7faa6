source = 'never: sys is always the built-in'
