-- Floats and calls: the spectral norm of the infinite matrix A(i, j) = 1 / ((i + j)(i + j + 1)
-- / 2 + i + 1) by the power method on A^T A, ending in math.sqrt. Printed to four places.
local function a(i, j)
  local ij = i + j
  return 1.0 / (ij * (ij + 1) // 2 + i + 1)
end

local function times(u, transposed)
  local n = #u
  local out = {}
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do
      s = s + (transposed and a(j, i) or a(i, j)) * u[j + 1]
    end
    out[#out + 1] = s
  end
  return out
end

local function times_ata(u)
  return times(times(u, false), true)
end

local function spectral_norm(n)
  local u, v = {}, nil
  for i = 1, n do u[i] = 1.0 end
  for _ = 1, 10 do
    v = times_ata(u)
    u = times_ata(v)
  end
  local vbv, vv = 0.0, 0.0
  for i = 1, n do
    vbv = vbv + u[i] * v[i]
    vv = vv + v[i] * v[i]
  end
  return math.sqrt(vbv / vv)
end

print(string.format("%.4f", spectral_norm(120)))
