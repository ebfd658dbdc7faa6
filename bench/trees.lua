-- Object trees built and dropped: binary trees of small instances, checked by walking them.
local Node = {}
Node.__index = Node

function Node.new(left, right)
  local self = setmetatable({}, Node)
  self.left = left
  self.right = right
  return self
end

local function make(depth)
  if depth == 0 then return Node.new(nil, nil) end
  return Node.new(make(depth - 1), make(depth - 1))
end

local function check(node)
  if node.left == nil then return 1 end
  return 1 + check(node.left) + check(node.right)
end

local long_lived = make(7)
local total = 0
for depth = 4, 8, 2 do
  local iterations = 1 << (15 - depth)
  local s = 0
  for _ = 1, iterations do
    s = s + check(make(depth))
  end
  total = total + s
  print(depth .. " " .. iterations .. " " .. s)
end
print(check(long_lived) .. " " .. total)
