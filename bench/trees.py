# Object trees built and dropped: binary trees of small instances, checked by walking them.
class Node:
    def __init__(self, left, right):
        self.left = left
        self.right = right


def make(depth):
    if depth == 0:
        return Node(None, None)
    return Node(make(depth - 1), make(depth - 1))


def check(node):
    if node.left is None:
        return 1
    return 1 + check(node.left) + check(node.right)


long_lived = make(7)
total = 0
for depth in range(4, 9, 2):
    iterations = 2 ** (15 - depth)
    s = 0
    for _ in range(iterations):
        s += check(make(depth))
    total += s
    print(depth, iterations, s)
print(check(long_lived), total)
