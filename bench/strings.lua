-- Strings: building text by concatenation, join and formatting, then taking it apart by
-- splitting, searching, replacing, stripping and case changes.
local function build(n)
  local parts = {}
  for i = 0, n - 1 do
    parts[#parts + 1] = string.format("%05d:%s", i, string.rep("x", i % 7))
  end
  local text = table.concat(parts, ",")
  local line = ""
  for i = 0, n // 10 - 1 do
    line = line .. string.format("%4d|", i % 97)
  end
  return text, line
end

local function take_apart(text, line)
  local total = 0
  for field in text:gmatch("[^,]+") do
    local key, value = field:match("^(%d+):(.*)$")
    total = total + tonumber(key) + #value
  end
  local _, bars = line:gsub("|", "")
  local _, pairs_ = line:gsub("  ", "")
  total = total + bars + 1 + pairs_
  local pos, hits = 1, 0
  while true do
    local found = text:find("xxx", pos, true)
    if not found then break end
    hits = hits + 1
    pos = found + 3
  end
  local swapped = text:gsub("xx", "Y"):upper():lower()
  local stripped = swapped:gsub("^0+", ""):gsub("0+$", "")
  local _, ys = stripped:gsub("y", "")
  return {total, hits, #swapped, ys}
end

local function greater(a, b)              -- tuples compared in order, as Python does
  for k = 1, #a do
    if a[k] ~= b[k] then return a[k] > b[k] end
  end
  return false
end

local best, text, line
for _ = 1, 1500 do
  text, line = build(300)
  local result = take_apart(text, line)
  if best == nil or greater(result, best) then best = result end
end
print("(" .. table.concat(best, ", ") .. ") " .. #text .. " " .. #line)
