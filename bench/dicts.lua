-- Dictionaries: words made at run time counted and looked up, then integer keys put in and
-- taken out again as a sliding window.
local function count_words(n)
  local counts = {}
  for i = 0, n - 1 do
    local key = "w" .. tostring(i % 1000)
    counts[key] = (counts[key] or 0) + 1
  end
  local total = 0
  for i = 0, 999, 3 do
    total = total + counts["w" .. tostring(i)]
  end
  local size = 0
  for _ in pairs(counts) do size = size + 1 end
  return size, total
end

local function window(n, width)
  local d = {}
  for i = 0, n - 1 do
    d[i * 7 % 10007] = i
    if i >= width then
      d[(i - width) * 7 % 10007] = nil
    end
  end
  local size, s = 0, 0
  for k, v in pairs(d) do
    size = size + 1
    s = s + k + v
  end
  return size, s
end

local words, hits = count_words(100000)
local size, s = window(200000, 500)
print(words .. " " .. hits .. " " .. size .. " " .. s)
