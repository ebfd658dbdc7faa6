-- Generators: creation, resumption and yield from (coroutines in Lua).
local wrap, yield = coroutine.wrap, coroutine.yield

local function count(n)
  return wrap(function()
    local i = 0
    while i < n do
      yield(i)
      i = i + 1
    end
  end)
end

local function evens(n)
  return wrap(function()
    for x in count(n) do
      if x % 2 == 0 then yield(x) end
    end
  end)
end

local function chain(n)
  return wrap(function()
    for x in evens(n) do yield(x) end
    for x in evens(n) do yield(x) end
  end)
end

local total = 0
for v in chain(200000) do
  total = (total + v) % 1000003
end
print(total)
