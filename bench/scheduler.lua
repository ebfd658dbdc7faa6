-- An object-oriented scheduler simulation: tasks of two classes (one overriding a method
-- and calling the base's) taken round-robin from a queue, new tasks started as old ones end.
local Task = {}
Task.__index = Task

function Task.new(cls, ident, priority, work)
  local self = setmetatable({}, cls)
  self.ident = ident
  self.priority = priority
  self.work = work
  self.steps = 0
  return self
end

function Task:run(clock)
  self.steps = self.steps + 1
  self.work = self.work - 1
  return self.work > 0
end

function Task:weight()
  return self.ident * (self.priority + 1) + self.steps
end

local IoTask = setmetatable({}, {__index = Task})
IoTask.__index = IoTask

function IoTask:run(clock)
  if clock % 3 == 0 then return Task.run(self, clock) end
  self.steps = self.steps + 1
  return true
end

local Scheduler = {}
Scheduler.__index = Scheduler

function Scheduler.new()
  return setmetatable({queue = {}, clock = 0, log = 0}, Scheduler)
end

function Scheduler:add(task)
  self.queue[#self.queue + 1] = task
end

function Scheduler:step()
  local task = table.remove(self.queue, 1)
  self.clock = self.clock + 1
  if task:run(self.clock) then
    self.queue[#self.queue + 1] = task
    return nil
  end
  self.log = (self.log * 31 + task:weight()) % 1000003
  return task
end

local function make_task(ident)
  if ident % 4 == 0 then return Task.new(IoTask, ident, ident % 5, 2 + ident % 7) end
  return Task.new(Task, ident, ident % 5, 3 + ident % 13)
end

local function simulate(n_tasks)
  local s = Scheduler.new()
  for i = 0, 15 do s:add(make_task(i)) end
  local next_id, finished = 16, 0
  while #s.queue > 0 do
    if s:step() ~= nil then
      finished = finished + 1
      if next_id < n_tasks then
        s:add(make_task(next_id))
        next_id = next_id + 1
      end
    end
  end
  return finished, s.clock, s.log
end

local finished, clock, log = simulate(15000)
print("(" .. finished .. ", " .. clock .. ", " .. log .. ")")
