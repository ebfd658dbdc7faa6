# Attribute access on instances: loads and stores of members, class attributes read
# through an instance, and a property.
class Particle:
    limit = 1000

    def __init__(self, x, v):
        self.x = x
        self.v = v
        self.hits = 0

    @property
    def energy(self):
        return self.v * self.v


def run(n):
    ps = [Particle(i, i % 7 + 1) for i in (0, 1, 2, 3)]
    total = 0
    for i in range(n):
        for p in ps:
            p.x = p.x + p.v
            if p.x > p.limit:
                p.x = p.x - p.limit
                p.hits = p.hits + 1
        total = (total + ps[i % 4].x + ps[0].energy) % 1000003
    return total, ps[0].hits + ps[1].hits + ps[2].hits + ps[3].hits


print(run(100000))
