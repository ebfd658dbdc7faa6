from . import leaf
name = 'kpkg via ' + leaf.name
