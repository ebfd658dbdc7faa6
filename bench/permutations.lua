-- Permutations built recursively from slices and concatenated lists, then folded into a
-- checksum.
local function slice(t, i, j)            -- t[i:j] with Python's 0-based bounds
  return table.move(t, i + 1, j, 1, {})
end

local function concat(a, b)
  local out = table.move(a, 1, #a, 1, {})
  return table.move(b, 1, #b, #a + 1, out)
end

local function permutations(items)
  if #items <= 1 then return {items} end
  local out = {}
  for i = 0, #items - 1 do
    local rest = concat(slice(items, 0, i), slice(items, i + 1, #items))
    for _, p in ipairs(permutations(rest)) do
      out[#out + 1] = concat(slice(items, i, i + 1), p)
    end
  end
  return out
end

local total, perms = 0, nil
for round = 0, 399 do
  local items = {}
  for k = round, round + 4 do items[#items + 1] = k end
  perms = permutations(items)
  for _, p in ipairs(perms) do
    total = (total * 31 + p[1] * 8 + p[#p] + p[4]) % 1000003
  end
end
print(#perms .. " " .. total)
