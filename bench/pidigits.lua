-- A big-integer digit generator: digits of pi by Machin's formula in fixed point (long
-- numbers divided by small ones, added and subtracted), then their decimal text. Lua has no
-- long integers, so they are arrays of base 10^7 limbs, most significant first.
local BASE, WIDTH = 10000000, 7

local function divide(a, d)              -- a // d for a small d
  local q, r = {}, 0
  for i = 1, #a do
    local cur = r * BASE + a[i]
    q[i] = cur // d
    r = cur % d
  end
  return q
end

local function add(a, b)                 -- a + b, both of one length
  local out, carry = {}, 0
  for i = #a, 1, -1 do
    local v = a[i] + b[i] + carry
    if v >= BASE then out[i], carry = v - BASE, 1 else out[i], carry = v, 0 end
  end
  return out
end

local function sub(a, b)                 -- a - b for a >= b
  local out, borrow = {}, 0
  for i = #a, 1, -1 do
    local v = a[i] - b[i] - borrow
    if v < 0 then out[i], borrow = v + BASE, 1 else out[i], borrow = v, 0 end
  end
  return out
end

local function times(a, m)               -- a * m for a small m
  local out, carry = {}, 0
  for i = #a, 1, -1 do
    local v = a[i] * m + carry
    out[i], carry = v % BASE, v // BASE
  end
  return out
end

local function is_zero(a)
  for i = 1, #a do if a[i] ~= 0 then return false end end
  return true
end

local function arctan_inverse(x, unity)
  local term = divide(unity, x)
  local total = term
  local x2, n, sign = x * x, 3, -1
  while not is_zero(term) do
    term = divide(term, x2)
    if sign < 0 then total = sub(total, divide(term, n))
    else total = add(total, divide(term, n)) end
    sign = -sign
    n = n + 2
  end
  return total
end

local function pi_digits(n)
  -- 10^(n+10) with a spare leading limb for the products
  local digits = n + 10
  local unity = {0, 10 ^ (digits % WIDTH) // 1 | 0}
  for _ = 1, digits // WIDTH do unity[#unity + 1] = 0 end
  return times(sub(times(arctan_inverse(5, unity), 4), arctan_inverse(239, unity)), 4)
end

local function text_of(a)
  local parts, i = {}, 1
  while i < #a and a[i] == 0 do i = i + 1 end
  parts[1] = tostring(a[i])
  for j = i + 1, #a do parts[#parts + 1] = string.format("%07d", a[j]) end
  return table.concat(parts)
end

local text = text_of(pi_digits(2500))
text = text:sub(1, #text - 10)
local s = 0
for k = 1, #text do s = s + text:byte(k) - 48 end
print(text:sub(1, 12) .. " " .. text:sub(-20) .. " " .. #text .. " " .. s)
