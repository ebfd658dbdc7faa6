-- A mixed workload on module globals: counters, a table and small helpers called from a
-- loop, in a module with more names than a short map holds.
SIZE = 1000
MODULUS = 1000003
STEPS = 200000
LOW = 3
HIGH = 7
tbl = {}
for i = 1, SIZE do tbl[i] = 0 end
count = 0
largest = 0

function bump(i)
  count = count + 1
  local slot = i % SIZE + 1
  tbl[slot] = tbl[slot] + i % MODULUS
  if tbl[slot] > largest then largest = tbl[slot] end
end

function clamp(v)
  if v < LOW then return LOW end
  if v > HIGH then return HIGH end
  return v
end

function step(i)
  local kind = i % 3
  if kind == 0 then
    bump(i)
  elseif kind == 1 then
    bump(i * clamp(i % 10))
  else
    bump(math.abs(i - SIZE))
  end
end

function score()
  local s = 0
  for i = 0, SIZE - 1 do
    s = (s + tbl[i + 1] * (i + 1)) % MODULUS
  end
  return s
end

for i = 0, STEPS - 1 do step(i) end
print(count .. " " .. score() .. " " .. largest)
