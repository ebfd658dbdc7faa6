# An object-oriented scheduler simulation: tasks of two classes (one overriding a method
# and calling the base's) taken round-robin from a queue, new tasks started as old ones end.
class Task:
    def __init__(self, ident, priority, work):
        self.ident = ident
        self.priority = priority
        self.work = work
        self.steps = 0

    def run(self, clock):
        self.steps += 1
        self.work -= 1
        return self.work > 0

    def weight(self):
        return self.ident * (self.priority + 1) + self.steps


class IoTask(Task):
    def run(self, clock):
        if clock % 3 == 0:
            return Task.run(self, clock)
        self.steps += 1
        return True


class Scheduler:
    def __init__(self):
        self.queue = []
        self.clock = 0
        self.log = 0

    def add(self, task):
        self.queue.append(task)

    def step(self):
        task = self.queue.pop(0)
        self.clock += 1
        if task.run(self.clock):
            self.queue.append(task)
            return None
        self.log = (self.log * 31 + task.weight()) % 1000003
        return task


def make_task(ident):
    if ident % 4 == 0:
        return IoTask(ident, ident % 5, 2 + ident % 7)
    return Task(ident, ident % 5, 3 + ident % 13)


def simulate(n_tasks):
    s = Scheduler()
    for i in range(16):
        s.add(make_task(i))
    next_id = 16
    finished = 0
    while s.queue:
        if s.step() is not None:
            finished += 1
            if next_id < n_tasks:
                s.add(make_task(next_id))
                next_id += 1
    return finished, s.clock, s.log


print(simulate(15000))
